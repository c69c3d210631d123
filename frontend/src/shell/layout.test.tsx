import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { setTransport } from '@/app/transport';
import { FakeTransport, ok } from '@/test/fakeTransport';
import { useUserStore } from '@/stores/userStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { MainLayout } from '@/shell/MainLayout';
import { MorePage } from '@/shell/MorePage';
import type { UserEntity } from '@/api/types';

const admin = {
  id: 1,
  full_name: 'Administrator',
  username: 'admin',
  phone_number: '+998000000000',
  roles: ['Administrator', 'Seller'],
} as unknown as UserEntity;

let width = 1280;
beforeEach(() => {
  setTransport(new FakeTransport().answer('plugin:app|version', ok('0.5.6')));
  useUserStore.setState({ currentUser: admin, activeRole: 'Administrator' });
  Object.defineProperty(window, 'innerWidth', { configurable: true, get: () => width });
});
afterEach(() => {
  cleanup();
  setTransport(null);
  useUserStore.setState({ currentUser: null, activeRole: null });
});

async function frame(at: number, path = '/') {
  width = at;
  const view = render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route element={<MainLayout />}>
          <Route path="*" element={<div>screen</div>} />
          <Route path="/more/" element={<MorePage />} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
  await act(async () => undefined);
  return view;
}

const sidebarShown = () => !screen.getByTestId('main-frame').classList.contains('kv-sidebar-closed');

describe('the sidebar', () => {
  it('starts open beside the screen on wide windows, with no backdrop', async () => {
    await frame(1280);
    expect(sidebarShown()).toBe(true);
    expect(screen.queryByTestId('sidebar-backdrop')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Меню' }));
    expect(sidebarShown()).toBe(false);
  });

  it.each([
    ['the backdrop', () => fireEvent.click(screen.getByTestId('sidebar-backdrop'))],
    ['its close button', () => fireEvent.click(screen.getByRole('button', { name: 'Закрыть меню' }))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['the toggle again', () => fireEvent.click(screen.getByRole('button', { name: 'Меню' }))],
    ['choosing a menu item', () => fireEvent.click(within(screen.getByTestId('sidebar')).getByRole('link', { name: 'Клиенты' }))],
  ])('on narrow windows starts closed, opens by the toggle and closes by %s', async (_name, close) => {
    await frame(800);
    expect(sidebarShown()).toBe(false);
    expect(screen.queryByTestId('sidebar-backdrop')).toBeNull();
    const toggle = screen.getByRole('button', { name: 'Меню' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(toggle);
    expect(sidebarShown()).toBe(true);
    expect(screen.getByTestId('sidebar-backdrop')).not.toBeNull();
    close();
    expect(sidebarShown()).toBe(false);
    expect(screen.queryByTestId('sidebar-backdrop')).toBeNull();
  });

  it('keeps words apart and offers help, with no monitor-window button before that window exists', async () => {
    await frame(1280);
    const sidebar = screen.getByTestId('sidebar');
    const lines = [...sidebar.querySelectorAll('.kv-user-line')].map((l) => l.textContent);
    expect(lines).toEqual(['Administrator', '+998000000000']);
    const entries = [...sidebar.querySelectorAll('.kv-user-menu a, .kv-user-menu button')].map((e) => e.textContent?.trim());
    expect(entries).toEqual(['Настройки', 'Профиль', 'Помощь', 'Проверить обновления', 'Выйти']);
    expect(screen.getByText('Версия: 0.5.6')).not.toBeNull();
    expect(screen.queryByLabelText('Мониторинг колонок — отдельное окно')).toBeNull();
  });
});

describe("the sidebar's charging-service entry", () => {
  afterEach(() => {
    useDeviceConfigStore.setState({ deviceConfig: null });
    useCsmsStationsStore.setState({
      connectionStatus: { connected: false, server_version: null, charge_points_online: 0, last_check: null, error: null },
    });
  });

  it.each([
    ['the link is up with two stations online', true, ''],
    ['the service is away', false, 'Сервер недоступен'],
  ])("shows the till's link as it is: %s", async (_name, connected, words) => {
    const t = new FakeTransport()
      .answer('plugin:app|version', ok('0.5.6'))
      .answer('csms_get_status', ok({ connected, server_version: '1.0.0', charge_points_online: connected ? 2 : 0, last_check: 'now', error: null }));
    setTransport(t);
    useDeviceConfigStore.setState({ deviceConfig: { csms_enabled: true } as never });
    await frame(1280);
    await act(async () => undefined);
    const entry = screen.getByTestId('csms-entry');
    expect(t.calls.some((c) => c.cmd === 'csms_get_status')).toBe(true);
    expect(entry.classList.contains('kv-csms-entry-on')).toBe(connected);
    expect(entry.textContent).toBe(`EV Зарядка (CSMS)${words}`);
  });
});

describe('the More screen', () => {
  it('shows the user, the role selector, help and the version, and switches the active role', async () => {
    await frame(800, '/more/');
    const page = screen.getByTestId('more-page');
    expect(page.querySelector('.kv-more-name')?.textContent).toBe('Administrator');
    expect(page.querySelector('.kv-more-phone')?.textContent).toBe('+998000000000');
    expect(screen.getByTestId('more-version').textContent).toBe('Версия: v0.5.6');
    const links = [...page.querySelectorAll('.kv-more-links a, .kv-more-links button')].map((e) => e.textContent?.trim());
    expect(links).toEqual(['Настройки', 'Профиль', 'Помощь', 'Проверить обновления v0.5.6', 'Выйти']);
    const select = page.querySelector('select')!;
    fireEvent.change(select, { target: { value: 'Seller' } });
    expect(useUserStore.getState().activeRole).toBe('Seller');
  });

  it('has no role selector for a user with one role', async () => {
    useUserStore.setState({ currentUser: { ...admin, roles: ['Seller'] }, activeRole: 'Seller' });
    await frame(800, '/more/');
    expect(screen.getByTestId('more-page').querySelector('select')).toBeNull();
  });
});
