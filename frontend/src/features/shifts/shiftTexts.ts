// Small texts shared by the shift screens.
export function failureOf(e: unknown, fallback = 'Unknown error'): string {
  return e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : fallback;
}

export const shiftNo = (id: string | null | undefined) => `#${(id ?? '').slice(-8)}`;
