// "/" and "warehouse/" also need a restored session: wait for it, else go to the login.
import { useEffect, useState, type ReactNode } from 'react';
import { Navigate } from 'react-router-dom';
import { hasSession } from '@/shell/session';
import { useUserStore } from '@/stores/userStore';
import { paths } from '@/shell/paths';

export function SessionGate({ children }: { children: ReactNode }) {
  const user = useUserStore((s) => s.currentUser);
  const [state, setState] = useState<'wait' | 'ok' | 'none'>(user ? 'ok' : 'wait');
  useEffect(() => {
    if (user) {
      setState('ok');
      return;
    }
    let live = true;
    void hasSession().then((ok) => live && setState(ok ? 'ok' : 'none'));
    return () => {
      live = false;
    };
  }, [user]);
  if (state === 'none') return <Navigate to={paths.login()} replace />;
  if (state === 'wait') return null;
  return <>{children}</>;
}
