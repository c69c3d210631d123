// The main frame's smaller parts: the header's shift button, the bottom bar of narrow screens and
// the placeholder shown while a screen's chunk loads.
import { useEffect, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { useShiftStore } from '@/features/shifts/store';
import { BOTTOM_BAR, isActiveUrl } from '@/shell/menus';
import { paths } from '@/shell/paths';

/** The current shift as the shift store holds it: fetched on mount, replaced at once by the
 *  store's open and close. */
export function ShiftButton() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const shift = useShiftStore((s) => s.currentShift);
  useEffect(() => {
    useShiftStore
      .getState()
      .getCurrentShift()
      .catch(() => undefined);
  }, []);
  const open = shift && !shift.d_close;
  const name = shift?.user_open?.full_name ?? t('shift.unknown_user');
  return (
    <Button
      type="button"
      size="small"
      severity={open ? 'success' : 'danger'}
      outlined
      label={shift ? `${t('shift.current_shift')}: ${name}` : t('shift.no_active_shift')}
      onClick={() => navigate(paths.shift())}
    />
  );
}

export function BottomBar() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const [tapped, setTapped] = useState<string | null>(null);
  useEffect(() => setTapped(null), [pathname]);
  return (
    <nav className="kv-bottom-bar">
      {BOTTOM_BAR.map((i) => (
        <Link
          key={i.url}
          to={i.url}
          className={(tapped ?? pathname) && isActiveUrl(i.url, tapped ?? pathname) ? 'kv-active' : undefined}
          onClick={() => setTapped(i.url)}
        >
          {t(i.title)}
        </Link>
      ))}
    </nav>
  );
}

export function ScreenSkeleton() {
  return (
    <div className="kv-skeleton" aria-busy="true">
      {[0, 1, 2, 3].map((i) => (
        <div key={i} />
      ))}
    </div>
  );
}
