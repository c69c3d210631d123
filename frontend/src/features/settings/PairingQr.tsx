// The pairing QR code of the code dialog: the payload text drawn as an SVG, 160 pixels square,
// error-correction level M, black on white with the standard quiet zone. The payload also stands
// in `data-qr` so that a page check needs no decoder.
import { useMemo } from 'react';
import { create } from 'qrcode';

/** Blank modules around the symbol (the quiet zone the standard asks for). */
const PAIRING_QR_MARGIN = 4;
const PAIRING_QR_PIXELS = 160;

/** The SVG path of the dark modules of `text`, one unit per module, and the symbol's size. */
export function pairingQrPath(text: string): { size: number; path: string } {
  const { modules } = create(text, { errorCorrectionLevel: 'M' });
  const parts: string[] = [];
  for (let row = 0; row < modules.size; row += 1) {
    for (let col = 0; col < modules.size; col += 1) {
      if (modules.get(row, col)) parts.push(`M${col + PAIRING_QR_MARGIN} ${row + PAIRING_QR_MARGIN}h1v1h-1z`);
    }
  }
  return { size: modules.size + 2 * PAIRING_QR_MARGIN, path: parts.join('') };
}

export function PairingQr({ text, label }: { text: string; label: string }) {
  const { size, path } = useMemo(() => pairingQrPath(text), [text]);
  return (
    <svg
      role="img"
      aria-label={label}
      data-testid="sync-pairing-qr-code"
      data-qr={text}
      width={PAIRING_QR_PIXELS}
      height={PAIRING_QR_PIXELS}
      viewBox={`0 0 ${size} ${size}`}
      shapeRendering="crispEdges"
      style={{ display: 'block' }}
    >
      <rect width={size} height={size} fill="#ffffff" />
      <path d={path} fill="#000000" />
    </svg>
  );
}
