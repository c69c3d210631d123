import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, ok } from '@/test/fakeTransport';
import { LAST_LOGIN_KEY, LoginPage } from '@/shell/LoginPage';
import { useUserStore } from '@/stores/userStore';

let transport: FakeTransport;
beforeEach(() => {
  localStorage.removeItem(LAST_LOGIN_KEY);
  transport = new FakeTransport().answer('plugin:app|version', ok('0.5.6'));
  setTransport(transport);
});
afterEach(() => {
  cleanup();
  setTransport(null);
  localStorage.removeItem(LAST_LOGIN_KEY);
  useUserStore.setState({ currentUser: null, activeRole: null });
});

function openLogin() {
  render(
    <MemoryRouter initialEntries={['/login']}>
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="*" element={<div data-testid="after-login" />} />
      </Routes>
    </MemoryRouter>,
  );
  const form = screen.getByTestId('login-page').querySelector('form')!;
  const input = (name: string) => form.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
  return { form, login: input('login'), password: input('password') };
}

describe('the login page', () => {
  it('focuses the login, or the password when the last login is remembered, and shows the version', async () => {
    const first = openLogin();
    expect(document.activeElement).toBe(first.login);
    expect(await screen.findByText('Dorvant · v0.5.6')).not.toBeNull();
    cleanup();
    localStorage.setItem(LAST_LOGIN_KEY, 'admin');
    const again = openLogin();
    expect(again.login.value).toBe('admin');
    expect(again.login.className).toBe('p-inputtext p-component p-filled');
    expect(document.activeElement).toBe(again.password);
  });

  it('submits on Enter through the sign-in button, never through the eye, which toggles the password', () => {
    const { form, password } = openLogin();
    // Enter in a field presses the form's first submit button.
    const defaultButton = form.querySelector<HTMLButtonElement>('button[type="submit"]')!;
    expect(defaultButton.textContent).toBe('Войти');
    expect(password.type).toBe('password');
    const eye = screen.getByRole('button', { name: 'Показать пароль' });
    expect(eye.getAttribute('type')).toBe('button');
    expect(eye.className).toBe('p-button p-component p-button-icon-only p-button-text');
    fireEvent.click(eye);
    expect(password.type).toBe('text');
    fireEvent.click(screen.getByRole('button', { name: 'Скрыть пароль' }));
    expect(password.type).toBe('password');
  });

  it('marks an empty login invalid with its message and sends nothing', async () => {
    const { form, login, password } = openLogin();
    fireEvent.submit(form);
    await waitFor(() => expect(login.classList.contains('p-invalid')).toBe(true));
    expect(login.parentElement!.querySelector('.kv-field-error')).not.toBeNull();
    expect(password.classList.contains('p-invalid')).toBe(false);
    expect(transport.commands()).not.toContain('login');
  });

  it('is disabled while signing in, then goes on with the user', async () => {
    transport.answer('login', envelope({ id: 1, username: 'admin', roles: ['Administrator'] }));
    const release = transport.hold('login');
    const { form, login, password } = openLogin();
    fireEvent.change(login, { target: { value: 'admin' } });
    fireEvent.change(password, { target: { value: 'secret' } });
    fireEvent.submit(form);
    const submit = form.querySelector<HTMLButtonElement>('button[type="submit"]')!;
    await waitFor(() => expect(submit.disabled).toBe(true));
    expect(submit.classList.contains('p-disabled')).toBe(true);
    expect(submit.querySelector('.p-button-loading-icon')).not.toBeNull();
    await act(async () => release());
    expect(await screen.findByTestId('after-login')).not.toBeNull();
    expect(localStorage.getItem(LAST_LOGIN_KEY)).toBe('admin');
    expect(transport.calls.find((c) => c.cmd === 'login')?.args).toEqual({ params: { username: 'admin', password: 'secret' } });
  });
});
