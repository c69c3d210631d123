// Helpers shared by the equipment screens: text search, optional texts and the machine's serial ports.
import { useEffect } from 'react';
import { z } from 'zod';
import { useMachinePortStore } from '@/features/equipment/stores';
import '@/features/equipment/equipment.css';


export const contains = (text: string | null | undefined, search: string) => (text ?? '').toLowerCase().includes(search);

export const nullableText = z.string().nullable().optional().transform((v) => (v && v.trim() ? v : null));

/** The machine's serial ports, read again whenever a form opens. */
export function useMachinePorts(): [string[], () => void] {
  const ports = useMachinePortStore((s) => s.ports);
  const reload = () => void useMachinePortStore.getState().load();
  useEffect(reload, []);
  return [ports, reload];
}
