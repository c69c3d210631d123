import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { PairingQr, pairingQrPath } from '@/features/settings/PairingQr';

afterEach(cleanup);

const kPairingPayload = 'korvane://pair?uuid=6f1c2d3e-0a1b-4c5d-8e9f-001122334455&name=%D0%9A%D0%B0%D1%81%D1%81%D0%B0%20%26%201';

/** The dark cells of a drawn path ("x,y"). */
function darkCellsOf(path: string): Set<string> {
  return new Set(Array.from(path.matchAll(/M(\d+) (\d+)h1v1h-1z/g), (m) => `${m[1]},${m[2]}`));
}

describe('the pairing QR code', () => {
  it('draws the payload as a 160-pixel image named for the reader, the payload kept in data-qr', () => {
    render(<PairingQr text={kPairingPayload} label="QR-код подключения устройства" />);
    const image = screen.getByRole('img', { name: 'QR-код подключения устройства' });
    expect(image.tagName.toLowerCase()).toBe('svg');
    expect(image.getAttribute('data-qr')).toBe(kPairingPayload);
    expect(image.getAttribute('width')).toBe('160');
    expect(image.getAttribute('height')).toBe('160');
    const { size, path } = pairingQrPath(kPairingPayload);
    expect(image.getAttribute('viewBox')).toBe(`0 0 ${size} ${size}`);
    expect(image.querySelector('path')?.getAttribute('d')).toBe(path);
    expect(image.querySelector('rect')?.getAttribute('fill')).toBe('#ffffff');
  });

  it('places the three finder patterns inside a four-module quiet zone', () => {
    const { size, path } = pairingQrPath(kPairingPayload);
    const dark = darkCellsOf(path);
    const symbol = size - 8;
    // 102 bytes at level M: more than version 5 holds (84), so version 6 (41 modules).
    expect(kPairingPayload).toHaveLength(102);
    expect(symbol).toBe(41);
    for (const cell of dark) {
      const [x, y] = cell.split(',').map(Number);
      expect(x >= 4 && y >= 4 && x < size - 4 && y < size - 4).toBe(true);
    }
    for (const [ox, oy] of [
      [4, 4],
      [4 + symbol - 7, 4],
      [4, 4 + symbol - 7],
    ]) {
      for (let dy = 0; dy < 7; dy += 1) {
        for (let dx = 0; dx < 7; dx += 1) {
          const ring = Math.max(Math.abs(dx - 3), Math.abs(dy - 3));
          expect(dark.has(`${ox + dx},${oy + dy}`), `finder at ${ox},${oy} cell ${dx},${dy}`).toBe(ring !== 2);
        }
      }
    }
  });

  it('draws different payloads differently', () => {
    expect(pairingQrPath('korvane://pair?uuid=a&name=x').path).not.toBe(pairingQrPath('korvane://pair?uuid=a&name=y').path);
  });
});
