// The login screen.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { LANGUAGES, loadAndSwitch, type Language } from '@/i18n';
import { showErrorToast } from '@/app/toast';
import { useUserStore } from '@/stores/userStore';
import { useSettingsStore } from '@/stores/settingsStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { appVersion } from '@/shell/appInfo';
import { paths } from '@/shell/paths';
import { PlainButton, PlainInput } from '@/shell/plainKit';

export const LAST_LOGIN_KEY = 'lastLogin';

export function LoginPage() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const login = useUserStore((s) => s.login);
  const mode = useSettingsStore((s) => s.data.appMode);
  const setLanguage = useSettingsStore((s) => s.setLanguage);
  const [username, setUsername] = useState(() => localStorage.getItem(LAST_LOGIN_KEY) ?? '');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [capsLock, setCapsLock] = useState(false);
  const [busy, setBusy] = useState(false);
  const [errors, setErrors] = useState<{ login?: string; password?: string }>({});
  const [version, setVersion] = useState<string | null>(null);
  const loginRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const leaving = Boolean((useLocation().state as { leaveCsms?: boolean } | null)?.leaveCsms);

  // Come from the charging-service mode's way out: the mode and the service's session end here.
  useEffect(() => {
    if (!leaving) return;
    useSettingsStore.getState().setAppMode('fuel');
    void import('@/stores/csmsModeStore').then(({ useCsmsModeStore }) => useCsmsModeStore.getState().exit());
  }, [leaving]);

  useEffect(() => {
    (username ? passwordRef : loginRef).current?.focus();
    void appVersion().then(setVersion);
    // The first frame of the login screen, for start-up timing (mark and document attribute).
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        performance.mark('dorvant:login-painted');
        document.documentElement.dataset.loginPainted = String(Math.round(performance.now()));
      }),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const caps = (e: KeyboardEvent<HTMLInputElement>) => setCapsLock(e.getModifierState?.('CapsLock') ?? false);

  const submit = async () => {
    const { loginSchema } = await import('@/shell/loginSchema');
    const parsed = loginSchema.safeParse({ login: username, password });
    if (!parsed.success) {
      const next: { login?: string; password?: string } = {};
      for (const issue of parsed.error.issues) next[issue.path[0] as 'login' | 'password'] = issue.message;
      setErrors(next);
      return;
    }
    setErrors({});
    setBusy(true);
    performance.mark('dorvant:login-submit');
    try {
      const user = await login(parsed.data.login, parsed.data.password);
      if (!user) throw new Error('login_failed');
      localStorage.setItem(LAST_LOGIN_KEY, parsed.data.login);
      void useDeviceConfigStore.getState().fetchDeviceConfig().catch((e: unknown) => console.error(e));
      navigate(mode === 'warehouse' ? paths.warehouse() : paths.home());
    } catch {
      showErrorToast('error.login_failed');
    } finally {
      setBusy(false);
    }
  };

  const switchLanguage = (lang: Language) => {
    loadAndSwitch(lang)
      .then(() => setLanguage(lang))
      .catch((e: unknown) => console.error('Failed to load language:', e));
  };

  return (
    <div className="kv-login" data-testid="login-page">
      <form
        className="kv-login-card"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <img className="kv-logo" src="/assets/images/logo-mark-white.png" alt="" />
        <h1>{t('title.enter_system')}</h1>
        <div className="kv-muted" data-testid="login-version">
          Dorvant{version ? ` · v${version}` : ''}
        </div>
        <label className="kv-field">
          <span>{t('auth.login')}</span>
          <PlainInput
            ref={loginRef}
            name="login"
            value={username}
            autoComplete="username"
            onChange={(e) => setUsername(e.target.value)}
            invalid={Boolean(errors.login)}
          />
          {errors.login && <small className="kv-field-error">{t(`error.${errors.login}`)}</small>}
        </label>
        <label className="kv-field">
          <span>{t('auth.password')}</span>
          <span className="kv-password">
            <PlainInput
              ref={passwordRef}
              name="password"
              type={showPassword ? 'text' : 'password'}
              value={password}
              autoComplete="current-password"
              onChange={(e) => setPassword(e.target.value)}
              onKeyDown={caps}
              onKeyUp={caps}
              onBlur={() => setCapsLock(false)}
              invalid={Boolean(errors.password)}
            />
            <PlainButton
              type="button"
              text
              icon={showPassword ? 'pi pi-eye-slash' : 'pi pi-eye'}
              aria-label={t(showPassword ? 'auth.hide_password' : 'auth.show_password')}
              onClick={() => setShowPassword((v) => !v)}
            />
          </span>
          {capsLock && <small className="kv-warning">{t('auth.caps_lock_on')}</small>}
          {errors.password && <small className="kv-field-error">{t(`error.${errors.password}`)}</small>}
        </label>
        <PlainButton type="submit" label={t('auth.sign_in')} loading={busy} className="kv-login-submit" />
        <div className="kv-languages" role="group" aria-label={t('auth.language')}>
          {LANGUAGES.map((l) => (
            <PlainButton
              key={l.value}
              type="button"
              text={i18n.language !== l.value}
              label={l.label}
              onClick={() => switchLanguage(l.value)}
            />
          ))}
        </div>
      </form>
    </div>
  );
}
