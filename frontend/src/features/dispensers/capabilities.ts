// What each pump protocol can do (`get_protocol_capabilities`), asked once per protocol and
// kept for the life of the window; a failed question leaves no entry and is asked again next time.
import { useEffect, useState } from 'react';
import type { ProtocolCapabilities } from '@/api/records';
import { dispenserApi } from '@/features/dispensers/dispenserApi';

export type CapabilityName = keyof ProtocolCapabilities;

const known = new Map<string, ProtocolCapabilities>();
const asking = new Map<string, Promise<ProtocolCapabilities | null>>();

/** The cached answer of a protocol, or null until it is known. */
export function cachedCapabilities(protocol: string | null | undefined): ProtocolCapabilities | null {
  return protocol ? (known.get(protocol) ?? null) : null;
}

/** Asks the core once per protocol (concurrent callers share the question). */
export function loadCapabilities(protocol: string | null | undefined): Promise<ProtocolCapabilities | null> {
  if (!protocol) return Promise.resolve(null);
  const have = known.get(protocol);
  if (have) return Promise.resolve(have);
  let question = asking.get(protocol);
  if (!question) {
    question = dispenserApi
      .getProtocolCapabilities(protocol)
      .then((caps) => {
        if (caps) known.set(protocol, caps);
        return caps ?? null;
      })
      .catch(() => null)
      .finally(() => asking.delete(protocol));
    asking.set(protocol, question);
  }
  return question;
}

/** A flag of a protocol: false for an unknown protocol or while the answer is missing. */
export function can(caps: ProtocolCapabilities | null | undefined, name: CapabilityName): boolean {
  return caps?.[name] === true;
}

/** The capabilities of a protocol for a view; null until they arrive. */
export function useCapabilities(protocol: string | null | undefined): ProtocolCapabilities | null {
  const [caps, setCaps] = useState(() => cachedCapabilities(protocol));
  useEffect(() => {
    let live = true;
    setCaps(cachedCapabilities(protocol));
    void loadCapabilities(protocol).then((c) => {
      if (live) setCaps(c);
    });
    return () => {
      live = false;
    };
  }, [protocol]);
  return caps;
}

/** Forgets every answer (tests). */
export function forgetCapabilities(): void {
  known.clear();
  asking.clear();
}
