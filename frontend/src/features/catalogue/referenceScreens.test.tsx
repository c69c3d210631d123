import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { loadAndSwitch } from '@/i18n';
import { setTransport } from '@/app/transport';
import { setToastSink, type ToastMessage } from '@/app/toast';
import { FakeTransport, envelope, failure } from '@/test/fakeTransport';
import { TaxPage } from '@/features/catalogue/TaxPage';
import { UnitPage } from '@/features/catalogue/UnitPage';
import { useTaxStore, useUnitStore } from '@/features/catalogue/stores';

const unit = (id: string, name: string, short_name: string) => ({
  id, name, short_name, device_id: 'd', created_at: 'c', updated_at: 'u', deleted_at: null, version: 1,
});

// A loaded machine renders the kit's dialogs slowly: the waits are bounds, not delays.
configure({ asyncUtilTimeout: 10000 });
const SLOW = 30000;

let toasts: ToastMessage[] = [];
beforeEach(async () => {
  await loadAndSwitch('ru');
  toasts = [];
  setToastSink((m) => toasts.push(m));
  useUnitStore.setState({ items: [], error: null });
  useTaxStore.setState({ items: [], error: null });
});
afterEach(() => {
  cleanup();
  setToastSink(null);
});

const dialog = () => document.querySelector('.kv-form-dialog') as HTMLElement;

describe('the unit screen', () => {
  it('lists the units, filters by search, and saves a new one', async () => {
    const transport = new FakeTransport()
      .answer('get_units', envelope([unit('1', 'Литр', 'л'), unit('2', 'Штук', 'шт')]))
      .answer('save_unit', (args) => envelope(unit('3', (args?.params as { name: string }).name, 'кг')));
    setTransport(transport);
    render(<UnitPage />);
    await screen.findAllByText('Литр');
    fireEvent.change(screen.getByPlaceholderText('Поиск единиц...'), { target: { value: 'шт' } });
    await waitFor(() => expect(screen.queryAllByText('Литр')).toHaveLength(0));
    fireEvent.change(screen.getByPlaceholderText('Поиск единиц...'), { target: { value: '' } });

    fireEvent.click(document.querySelector('.kv-add')!);
    await within(dialog()).findByText('Добавить единицу');
    fireEvent.input(within(dialog()).getByPlaceholderText('Название единицы измерения'), { target: { value: 'Килограмм' } });
    fireEvent.input(within(dialog()).getByPlaceholderText('кг'), { target: { value: 'кг' } });
    const saveButton = within(dialog()).getByRole('button', { name: 'Сохранить' });
    await waitFor(() => expect(saveButton).not.toHaveProperty('disabled', true));
    fireEvent.click(saveButton);
    await screen.findAllByText('Килограмм');
    expect(transport.calls.find((c) => c.cmd === 'save_unit')?.args).toEqual({ params: { id: null, name: 'Килограмм', short_name: 'кг' } });
    expect(toasts.map((t) => t.detail)).toContain('Данные созданы');
  }, SLOW);

  it('closes the form and shows the core message when the save is refused', async () => {
    setTransport(
      new FakeTransport()
        .answer('get_units', envelope([unit('1', 'Литр', 'л')]))
        .answer('save_unit', failure({ message: 'database_error.None of the records are updated' })),
    );
    render(<UnitPage />);
    await screen.findAllByText('Литр');
    fireEvent.click(document.querySelector('.kv-add')!);
    fireEvent.input(within(dialog()).getByPlaceholderText('Название единицы измерения'), { target: { value: 'X' } });
    fireEvent.input(within(dialog()).getByPlaceholderText('кг'), { target: { value: 'x' } });
    const saveButton = within(dialog()).getByRole('button', { name: 'Сохранить' });
    await waitFor(() => expect(saveButton).not.toHaveProperty('disabled', true));
    fireEvent.click(saveButton);
    // The database's own text is not for the person: the kind of failure is told in words.
    await waitFor(() => expect(toasts.some((t) => t.severity === 'error' && t.detail.startsWith('Не удалось сохранить данные'))).toBe(true));
    await waitFor(() => expect(document.querySelector('.kv-form-dialog')).toBeNull());
  }, SLOW);
});

describe('the tax screen', () => {
  it('opens a stored rate "12.00" as 12 and asks before deleting', async () => {
    setTransport(
      new FakeTransport()
        .answer('get_taxes', envelope([{ ...unit('t1', 'Налог', 'НДС'), rate: '12.00', is_inclusive: true, d_begin: '2026-01-01T00:00:00Z', order_type: 'Sale' }]))
        .answer('delete_tax', envelope(1)),
    );
    render(<TaxPage />);
    await screen.findAllByText('12%');
    fireEvent.click(screen.getAllByRole('button', { name: 'Действия' })[0]);
    fireEvent.click(await screen.findByText('Редактировать'));
    await waitFor(() => expect(within(dialog()).getByPlaceholderText<HTMLInputElement>('12.00').value).toBe('12'));
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Отмена' }));

    fireEvent.click(screen.getAllByRole('button', { name: 'Действия' })[0]);
    fireEvent.click(await screen.findByText('Удалить'));
    const confirm = await screen.findByRole('alertdialog');
    within(confirm).getByText('Вы действительно хотите удалить налог "Налог"?');
    within(confirm).getByText('Это действие необратимо');
    fireEvent.click(within(confirm).getByRole('button', { name: 'Удалить' }));
    await waitFor(() => expect(screen.queryAllByText('12%')).toHaveLength(0));
    expect(toasts.map((t) => t.detail)).toContain('Данные удалены');
  }, SLOW);
});
