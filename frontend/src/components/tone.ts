// Badge tones by colour name.
export type Tone = 'info' | 'success' | 'warning' | 'danger' | 'violet' | 'neutral';

const TONES: Record<string, Tone> = {
  blue: 'info', green: 'success', yellow: 'warning', amber: 'warning', orange: 'warning', red: 'danger',
  purple: 'violet', gray: 'neutral',
};

export function toneOf(colour: string): Tone {
  return TONES[colour] ?? 'neutral';
}

/** The badge class of a colour: background, text and border tones. */
export function toneClass(colour: string): string {
  return `kv-badge kv-tone-${toneOf(colour)}`;
}
