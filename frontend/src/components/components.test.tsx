import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { PageHeader } from '@/components/PageHeader';
import { NumericInput } from '@/components/NumericInput';
import { EntityTable } from '@/components/EntityTable';
import { DeleteConfirmDialog, DeleteWithConfirmButton, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('PageHeader search', () => {
  it('reports once, 300 ms after the last of three quick key presses', () => {
    vi.useFakeTimers();
    const reports: string[] = [];
    render(<PageHeader title="menu.main.clients" searchDebounceMs={300} onSearchChange={(v) => reports.push(v)} />);
    const box = screen.getByPlaceholderText('Поиск');
    for (const text of ['a', 'ab', 'abc']) {
      fireEvent.change(box, { target: { value: text } });
      act(() => void vi.advanceTimersByTime(100));
    }
    expect(reports).toEqual([]);
    act(() => void vi.advanceTimersByTime(200));
    expect(reports).toEqual(['abc']);
  });
});

function NumericHarness({ onValue }: { onValue: (n: number) => void }) {
  const [v, setV] = useState(0);
  return (
    <NumericInput
      value={v}
      onChange={(n) => {
        setV(n);
        onValue(n);
      }}
    />
  );
}

describe('NumericInput', () => {
  it('reports parsed numbers while typing and groups the text on leaving', () => {
    const seen: number[] = [];
    const { container } = render(<NumericHarness onValue={(n) => seen.push(n)} />);
    const input = container.querySelector('input')!;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: '12,5' } });
    fireEvent.change(input, { target: { value: '1500' } });
    fireEvent.blur(input);
    expect(seen).toEqual([12.5, 1500]);
    expect(input.value).toBe('1 500');
  });

  it('a field that opens with a number selects it on focus, so typing replaces it', () => {
    const { container } = render(<NumericInput value={11000} onChange={() => undefined} />);
    const input = container.querySelector('input')!;
    expect(input.value).toBe('11 000');
    act(() => input.focus());
    expect(input.value).toBe('11000');
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
  });

  it("the pad's first key replaces the number the field opened with, the next keys append", () => {
    const seen: number[] = [];
    render(<NumericInput value={11000} onChange={(n) => seen.push(n)} />);
    fireEvent.click(screen.getByLabelText('Цифровая клавиатура'));
    for (const k of ['1', '1', '5', '000']) fireEvent.click(screen.getByText(k));
    expect(seen).toEqual([1, 11, 115, 115000]);
  });

  it('the pad appends "000" after "5" and reports 5000', () => {
    const seen: number[] = [];
    const { container } = render(<NumericHarness onValue={(n) => seen.push(n)} />);
    fireEvent.click(screen.getByLabelText('Цифровая клавиатура'));
    fireEvent.click(screen.getByText('5'));
    fireEvent.click(screen.getByText('000'));
    expect(seen.at(-1)).toBe(5000);
    fireEvent.click(screen.getByText('←'));
    expect(seen.at(-1)).toBe(500);
    expect(container.querySelector('.kv-numpad')).not.toBeNull();
  });
});

describe('EntityTable', () => {
  const rows = Array.from({ length: 45 }, (_, i) => ({ id: i + 1, name: `n${i + 1}` }));
  const columns = [
    { key: 'id', header: 'Id', accessor: 'id' as const },
    { key: 'name', header: 'Name', accessor: 'name' as const },
  ];

  it('shows 3 pages of 20, keeps the page when sorting, and opens no row for an actions click', () => {
    const clicked: number[] = [];
    const { container } = render(
      <EntityTable data={rows} columns={columns} onRowClick={(r) => clicked.push(r.id)} onEdit={() => undefined} />,
    );
    expect(screen.getAllByText('/ 3').length).toBeGreaterThan(0);
    fireEvent.click(screen.getAllByLabelText('Следующая страница')[0]);
    const firstCell = () => container.querySelector('table.kv-table tbody tr td')!.textContent;
    expect(firstCell()).toBe('21');
    fireEvent.click(screen.getByRole('button', { name: 'Id' }));
    fireEvent.click(screen.getByRole('button', { name: /Id/ }));
    expect(firstCell()).toBe('25');
    fireEvent.click(container.querySelector('table.kv-table tbody td.kv-actions-col button')!);
    expect(clicked).toEqual([]);
  });
});

describe('delete with confirm', () => {
  const row = { id: 'r1', name: 'Diesel' };
  const renderButton = (onDelete: (r: typeof row) => unknown) =>
    render(<DeleteWithConfirmButton row={row} onDelete={onDelete} title="Delete the row?" question={(r) => `Delete ${r.name}?`} />);

  it('asks about the row and deletes it once, however often confirm is clicked', async () => {
    const deleted: string[] = [];
    renderButton((r) => deleted.push(r.id));
    fireEvent.click(screen.getByRole('button', { name: 'Удалить' }));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Delete Diesel?');
    const confirm = [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Удалить');
    fireEvent.click(confirm as HTMLButtonElement);
    fireEvent.click(confirm as HTMLButtonElement);
    expect(deleted).toEqual(['r1']);
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(deleted).toEqual(['r1']);
  });

  it.each([
    ['the cancel button', () => fireEvent.click(screen.getByRole('button', { name: 'Отмена' }))],
    ['Escape', () => fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape', code: 'Escape' })],
  ])('deletes nothing when dismissed with %s', async (_, dismiss) => {
    const onDelete = vi.fn();
    renderButton(onDelete);
    fireEvent.click(screen.getByRole('button', { name: 'Удалить' }));
    dismiss();
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(onDelete).not.toHaveBeenCalled();
  });

  it('asks about chosen rows as one, counting them on its button, and deletes them', async () => {
    const deleted: string[][] = [];
    function Bulk() {
      const bulk = useDeleteWithConfirm<string[]>((rows) => deleted.push(rows));
      return (
        <>
          <button type="button" onClick={() => bulk.ask(['r1', 'r2', 'r3'])}>
            ask
          </button>
          <DeleteConfirmDialog state={bulk} title="Delete the rows?" question={(rows) => `Delete ${rows.length} rows?`} />
        </>
      );
    }
    render(<Bulk />);
    fireEvent.click(screen.getByRole('button', { name: 'ask' }));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Delete 3 rows?');
    fireEvent.click(screen.getByRole('button', { name: 'Удалить (3)' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(deleted).toEqual([['r1', 'r2', 'r3']]);
  });
});
