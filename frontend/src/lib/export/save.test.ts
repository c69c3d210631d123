// Saving an export: the save dialog and the write within the chosen file in the desktop window,
// a download where the window's calls are not there.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '@/app/transport';
import { FakeTransport, ok, type Answer } from '@/test/fakeTransport';
import { exportData } from '@/lib/export';
import { SAVE_PIECE, saveFile } from '@/lib/export/save';
import type { ExportDescription } from '@/lib/export/types';

type Row = { name: string; sum: number };
const description: ExportDescription<Row> = {
  filename: 'sales',
  title: 'Продажи',
  columns: [
    { key: 'name', header: 'Товар' },
    { key: 'sum', header: 'Сумма', dataType: 'currency' },
  ],
};
const rows: Row[] = [{ name: 'Аи-92', sum: 1.5 }];

let fake: FakeTransport;
let downloads: string[];

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  downloads = [];
  // jsdom has no object URLs: the download needs only a name for its link.
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push(this.download);
  });
});

afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

const written = () => fake.calls.find((c) => c.cmd === 'plugin:fs|write_file')?.args as { path: string; data: number[] } | undefined;

// Building a workbook loads its library first: a generous deadline on a busy machine.
describe('an export in the desktop window', { timeout: 60_000 }, () => {
  it.each([
    ['csv', 'CSV файлы', ['csv']],
    ['xlsx', 'Document', ['xlsx']],
    ['json', 'JSON файлы', ['json']],
  ])('%s: the save dialog offers the dated name and its filter, the bytes go to the chosen file', async (format, filterName, extensions) => {
    fake.answer('plugin:dialog|save', ok(`/home/op/Documents/chosen.${format}`));
    fake.answer('plugin:fs|write_file', ok(null));
    const result = await exportData(rows, description, format, { dateInFilename: false });
    expect(result).toEqual({ success: true, filename: `sales.${format}` });
    const dialog = fake.calls.find((c) => c.cmd === 'plugin:dialog|save')?.args;
    expect(dialog).toEqual({ options: { defaultPath: `sales.${format}`, filters: [{ name: filterName, extensions }] } });
    const write = written();
    expect(write?.path).toBe(`/home/op/Documents/chosen.${format}`);
    expect(write?.data.length).toBeGreaterThan(0);
    expect(write?.data.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)).toBe(true);
    expect(downloads).toEqual([]);
  });

  it('the CSV arrives as UTF-8 with its byte-order mark', async () => {
    fake.answer('plugin:dialog|save', ok('/home/op/Downloads/s.csv')).answer('plugin:fs|write_file', ok(null));
    await exportData(rows, description, 'csv', { dateInFilename: false });
    const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(new Uint8Array(written()?.data ?? []));
    expect(text).toBe('\uFEFFТовар;Сумма\nАи-92;1,5');
  });

  it('a dismissed dialog is a cancellation and writes nothing', async () => {
    fake.answer('plugin:dialog|save', ok(null));
    expect(await exportData(rows, description, 'csv')).toEqual({ success: false, cancelled: true });
    expect(written()).toBeUndefined();
    expect(downloads).toEqual([]);
  });

  it('a write the window refuses is a failure, not a download', async () => {
    fake.answer('plugin:dialog|save', ok('/etc/passwd'));
    fake.answer('plugin:fs|write_file', { ok: false, value: 'forbidden path: /etc/passwd, maybe it is not allowed on the scope?' });
    const result = await exportData(rows, description, 'csv');
    expect(result.success).toBe(false);
    expect(result.error).toContain('forbidden path');
    expect(downloads).toEqual([]);
  });
});

// A long file (a year's PDF) travels in pieces through a handle, so no call carries the whole file.
describe('a long file in the desktop window', () => {
  const long = Uint8Array.from({ length: 2 * SAVE_PIECE + 1234 }, (_, i) => (i * 7) % 256);
  const filter = { name: 'PDF файлы', extensions: ['pdf'] };
  const pieces = () => fake.calls.filter((c) => c.cmd === 'plugin:fs|write').map((c) => c.args as { rid: number; data: number[] });

  it('goes to the chosen file piece by piece in order, and the handle is closed', async () => {
    fake.answer('plugin:dialog|save', ok('/home/op/Documents/year.pdf')).answer('plugin:fs|open', ok(7)).answer('plugin:fs|write', ok(SAVE_PIECE)).answer('plugin:resources|close', ok(null));
    expect(await saveFile(long, 'year.pdf', filter, 'application/pdf')).toBe('saved');
    expect(fake.calls.find((c) => c.cmd === 'plugin:fs|open')?.args).toEqual({ path: '/home/op/Documents/year.pdf', options: { write: true, create: true, truncate: true } });
    expect(pieces().map((p) => [p.rid, p.data.length])).toEqual([[7, SAVE_PIECE], [7, SAVE_PIECE], [7, 1234]]);
    const joined = new Uint8Array(long.length);
    let at = 0;
    for (const p of pieces()) {
      joined.set(p.data, at);
      at += p.data.length;
    }
    expect(at).toBe(long.length);
    expect(Buffer.compare(joined, long)).toBe(0);
    expect(fake.commands().slice(-1)).toEqual(['plugin:resources|close']);
    expect(fake.calls.find((c) => c.cmd === 'plugin:resources|close')?.args).toEqual({ rid: 7 });
    expect(written()).toBeUndefined();
  });

  it('a piece the window refuses fails the save, writes no further piece and still closes the handle', async () => {
    let sent = 0;
    fake.answer('plugin:dialog|save', ok('/home/op/Documents/year.pdf')).answer('plugin:fs|open', ok(3)).answer('plugin:resources|close', ok(null));
    fake.answer('plugin:fs|write', () => (++sent === 2 ? { ok: false, value: 'failed to write file at path: /home/op/Documents/year.pdf' } : ok(SAVE_PIECE)));
    await expect(saveFile(long, 'year.pdf', filter, 'application/pdf')).rejects.toMatch('failed to write file');
    expect(pieces()).toHaveLength(2);
    expect(fake.calls.find((c) => c.cmd === 'plugin:resources|close')?.args).toEqual({ rid: 3 });
    expect(downloads).toEqual([]);
  });
});

describe('an export in a plain browser', { timeout: 60_000 }, () => {
  it.each([
    ['no save dialog', null],
    ['a dialog but no file write', ok('/tmp/x.csv')],
    ['a file write the window does not grant', ok('/tmp/x.csv'), { ok: false, value: 'Command plugin:fs|write_file not allowed by ACL' }],
  ] as [string, Answer | null, Answer?][])('%s: the file is a download under the same name', async (_what, dialog, write) => {
    if (dialog) fake.answer('plugin:dialog|save', dialog);
    if (write) fake.answer('plugin:fs|write_file', write);
    const result = await exportData(rows, description, 'csv', { dateInFilename: false });
    expect(result).toEqual({ success: true, filename: 'sales.csv' });
    expect(downloads).toEqual(['sales.csv']);
  });
});
