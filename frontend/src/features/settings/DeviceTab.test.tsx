import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { setTransport } from '@/app/transport';
import { setToastSink, type ToastMessage } from '@/app/toast';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { DeviceTab } from '@/features/settings/DeviceTab';
import { FakeTransport, ok } from '@/test/fakeTransport';

const stored = {
  id: 'cfg-1',
  device_uuid: 'u-1',
  device_name: 'Касса',
  company_name: 'Acme',
  receipt_template_80mm: 'T80 {{items}}',
  is_registered: false,
  company_id: null,
  base_url: null,
  income_price_edit_allowed: true,
  income_backdate_allowed: false,
  income_backdate_max_days: 3,
  csms_enabled: false,
};

let toasts: ToastMessage[] = [];
let bridge: FakeTransport;

beforeEach(() => {
  toasts = [];
  setToastSink((m) => toasts.push(m));
  bridge = new FakeTransport();
  setTransport(bridge);
});
afterEach(() => {
  cleanup();
  setToastSink(null);
  useDeviceConfigStore.getState().reset();
});

const field = (name: string) => screen.getByTestId<HTMLInputElement>(`device-${name}`);

describe('the device tab', () => {
  it('on a paired till shows the portal banner, locks every field and never offers to save', async () => {
    useDeviceConfigStore.setState({
      deviceConfig: { ...stored, is_registered: true, company_id: 'co-7', base_url: 'https://portal.example/api/v1/' },
    });
    render(<DeviceTab />);
    screen.getByText('Управляется из портала');
    bridge.answer('plugin:opener|open_url', ok(null));
    fireEvent.click(screen.getByRole('button', { name: 'Открыть в портале' }));
    await waitFor(() => expect(bridge.calls.at(-1)).toEqual({ cmd: 'plugin:opener|open_url', args: { url: 'https://portal.example/companies/co-7' } }));
    for (const name of ['company_name', 'company_email', 'logo_path', 'receipt_footer', 'template']) expect(field(name).disabled).toBe(true);
    expect(screen.getByTestId<HTMLButtonElement>('device-templates-reset').disabled).toBe(true);
    expect(screen.queryByTestId('device-save-bar')).toBeNull();
  });

  it('without a stored record refuses to save', async () => {
    render(<DeviceTab />);
    fireEvent.change(field('company_name'), { target: { value: 'Новая' } });
    fireEvent.click(screen.getByTestId('device-save'));
    await waitFor(() => expect(toasts.map((t) => t.detail)).toContain('Конфигурация устройства не загружена'));
    expect(bridge.commands()).not.toContain('update_device_config');
  });

  it('sends the whole stored record back with the edits; a refused save keeps the edits', async () => {
    useDeviceConfigStore.setState({ deviceConfig: stored });
    bridge.answer('update_device_config', { ok: false, value: 'database is locked' });
    render(<DeviceTab />);
    fireEvent.change(field('company_name'), { target: { value: '' } });
    fireEvent.change(field('receipt_footer'), { target: { value: 'Спасибо' } });
    fireEvent.click(screen.getByTestId('device-save'));
    await waitFor(() => expect(toasts.map((t) => t.detail)).toContain('Не удалось сохранить конфигурацию устройства'));
    expect(field('receipt_footer').value).toBe('Спасибо');
    expect(bridge.calls.at(-1)?.args).toEqual({
      config: { ...stored, company_name: null, receipt_footer: 'Спасибо', company_address: null, company_tax_code: null, company_phone: null,
        company_email: null, company_website: null, receipt_template_58mm: null, label_template: null, qr_code_url: null, logo_path: null },
    });

    bridge.answer('update_device_config', (args) => ok((args as { config: unknown }).config));
    fireEvent.click(screen.getByTestId('device-save'));
    await waitFor(() => expect(toasts.map((t) => t.detail)).toContain('Конфигурация устройства сохранена'));
    await waitFor(() => expect(screen.queryByTestId('device-save-bar')).toBeNull());
  });
});
