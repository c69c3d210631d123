import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { loadAndSwitch } from '@/i18n';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { CheckBox } from '@/components/CheckBox';
import { PageHeader } from '@/components/PageHeader';
import { NumericInput } from '@/components/NumericInput';
import { EntityTable } from '@/components/EntityTable';
import type { Id } from '@/api/types';

afterEach(async () => {
  cleanup();
  await loadAndSwitch('ru');
});

describe('ConfirmDialog', () => {
  function open(onConfirm = vi.fn(), onCancel = vi.fn()) {
    render(
      <ConfirmDialog open title="Удалить?" description="Запись будет удалена" confirmLabel="Удалить" cancelLabel="Отмена" onConfirm={onConfirm} onCancel={onCancel} />,
    );
    return { onConfirm, onCancel };
  }

  it('is a modal alert dialog naming its description, cancel first', () => {
    open();
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const described = document.getElementById(dialog.getAttribute('aria-describedby')!);
    expect(described?.textContent).toBe('Запись будет удалена');
    const buttons = [...dialog.querySelectorAll('.kv-form-buttons button')].map((b) => b.textContent);
    expect(buttons).toEqual(['Отмена', 'Удалить']);
  });

  it.each([
    ['the confirm button', () => fireEvent.click(screen.getByRole('button', { name: 'Удалить' })), 'confirm'],
    ['the cancel button', () => fireEvent.click(screen.getByRole('button', { name: 'Отмена' })), 'cancel'],
    ['Escape', () => fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape', code: 'Escape' }), 'cancel'],
  ] as const)('%s answers %s', (_name, act, expected) => {
    const { onConfirm, onCancel } = open();
    act();
    expect([onConfirm.mock.calls.length, onCancel.mock.calls.length]).toEqual(expected === 'confirm' ? [1, 0] : [0, 1]);
  });
});

describe('the kit close buttons', () => {
  it.each([
    ['ru', 'Закрыть'],
    ['uz', 'Yopish'],
  ] as const)('are labelled in %s', async (lang, label) => {
    await loadAndSwitch(lang);
    render(<ConfirmDialog open title="T" description="D" onConfirm={() => undefined} onCancel={() => undefined} />);
    expect(screen.getByRole('alertdialog').querySelector('.p-dialog-header-close')?.getAttribute('aria-label')).toBe(label);
  });
});

describe('CheckBox', () => {
  const items = [
    { id: 1, name: 'Один' },
    { id: 2, name: 'Два' },
    { id: 3, name: 'Три' },
  ];
  function Harness({ variant }: { variant: 'default' | 'card' }) {
    const [ids, setIds] = useState<Id[]>([3]);
    return (
      <>
        <CheckBox items={items} selectedIds={ids} onSelectionChange={setIds} variant={variant} />
        <output>{ids.join(',')}</output>
      </>
    );
  }

  it('the card variant draws one bordered card per item, the checked ones in the info tone', () => {
    const { container } = render(<Harness variant="card" />);
    const cards = [...container.querySelectorAll('.kv-check-card')];
    expect(cards.map((c) => c.textContent)).toEqual(['Один', 'Два', 'Три']);
    expect(cards.map((c) => c.classList.contains('kv-tone-info'))).toEqual([false, false, true]);
    fireEvent.click(screen.getByLabelText('Один'));
    expect(container.querySelector('output')!.textContent).toBe('3,1');
    expect(cards[0].classList.contains('kv-tone-info')).toBe(true);
  });

  it('the default variant draws plain labelled boxes', () => {
    const { container } = render(<Harness variant="default" />);
    expect(container.querySelectorAll('.kv-check-card')).toHaveLength(0);
    expect(container.querySelectorAll('label.kv-check input[type="checkbox"]')).toHaveLength(3);
    fireEvent.click(screen.getByLabelText('Три'));
    expect(container.querySelector('output')!.textContent).toBe('');
  });
});

describe('PageHeader', () => {
  it('puts the sort tools below "lg" only and the add text on wide screens only', () => {
    const onAdd = vi.fn();
    render(<PageHeader title="menu.main.clients" showSort sortFields={[{ value: 'name', label: 'Имя' }]} onAdd={onAdd} />);
    expect(screen.getByTestId('sort-tools').classList.contains('kv-below-lg')).toBe(true);
    const add = screen.getByRole('button', { name: 'Добавить' });
    expect(add.querySelector('.kv-from-md')?.textContent).toBe('Добавить');
    fireEvent.click(add);
    expect(onAdd).toHaveBeenCalledOnce();
  });
});

describe('NumericInput pad', () => {
  it('takes the focus from the field when it opens, asks for no keyboard, and keeps typing', () => {
    const seen: number[] = [];
    function Harness() {
      const [v, setV] = useState(1500);
      return <NumericInput value={v} onChange={(n) => (setV(n), seen.push(n))} />;
    }
    const { container } = render(<Harness />);
    const input = container.querySelector('input')!;
    input.focus();
    expect(document.activeElement).toBe(input);
    expect(input.inputMode).toBe('decimal');
    // What was typed before the pad opened goes on on the pad.
    fireEvent.change(input, { target: { value: '1500' } });
    fireEvent.click(screen.getByLabelText('Цифровая клавиатура'));
    expect(document.activeElement).not.toBe(input);
    expect(input.inputMode).toBe('none');
    fireEvent.click(screen.getByText('5'));
    expect(seen.at(-1)).toBe(15005);
    fireEvent.click(screen.getByLabelText('Ввод'));
    expect(container.querySelector('.kv-numpad')).toBeNull();
    expect(input.value).toBe('15 005');
    expect(input.inputMode).toBe('decimal');
  });
});

describe('screen-reader labels follow the interface language', () => {
  const rows = Array.from({ length: 30 }, (_, i) => ({ id: i + 1 }));
  it.each([
    ['ru', ['Цифровая клавиатура', 'Выбрать все', 'Первая страница', 'Предыдущая страница', 'Следующая страница', 'Последняя страница']],
    ['uz', ['Raqamli klaviatura', 'Hammasini tanlash', 'Birinchi sahifa', 'Oldingi sahifa', 'Keyingi sahifa', 'Oxirgi sahifa']],
  ] as const)('in %s', async (lang, labels) => {
    await loadAndSwitch(lang);
    render(
      <>
        <NumericInput value={0} onChange={() => undefined} />
        <EntityTable data={rows} columns={[{ key: 'id', header: 'Id', accessor: 'id' }]} selectable />
      </>,
    );
    for (const label of labels) expect(screen.getAllByLabelText(label).length, label).toBeGreaterThan(0);
    for (const english of ['numpad', 'select all', 'first', 'previous', 'next', 'last']) {
      expect(screen.queryAllByLabelText(english), english).toHaveLength(0);
    }
  });
});
