// The "⋮" menu of a dispenser card: the active order, a start by fuel card, a stop, the pause or
// resume a protocol lacks, and the dispenser's order history.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProtocolCapabilities } from '@/api/records';
import { can } from '@/features/dispensers/capabilities';
import { useOrderStore } from '@/features/orders/orderStore';
import { openDispenserHistory } from '@/features/sales/DispenserHistorySheet';
import type { menuPourEntry } from '@/features/sales/salesModel';

export interface PumpMenuProps {
  id: string;
  activeOrderId: string | null | undefined;
  active: boolean;
  online: boolean;
  blocked: boolean;
  caps: ProtocolCapabilities | null;
  pourEntry: ReturnType<typeof menuPourEntry>;
  byCardDisabled: boolean;
  onStartByCard: () => void;
  onStop: () => void;
}

export function PumpMenu({ id, activeOrderId, active, online, blocked, caps, pourEntry, byCardDisabled, onStartByCard, onStop }: PumpMenuProps) {
  const { t } = useTranslation();
  const [menuOpen, setMenuOpen] = useState(false);
  const toggle = useRef<HTMLButtonElement>(null);
  // Escape closes the open menu (the focus back on its button); so does a press outside it.
  useEffect(() => {
    if (!menuOpen) return undefined;
    const key = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setMenuOpen(false);
      toggle.current?.focus();
    };
    const press = (e: PointerEvent) => {
      if (!toggle.current?.parentElement?.contains(e.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('keydown', key, true);
    document.addEventListener('pointerdown', press, true);
    return () => {
      document.removeEventListener('keydown', key, true);
      document.removeEventListener('pointerdown', press, true);
    };
  }, [menuOpen]);
  return (
    <span className="kv-pump-menu">
      <button ref={toggle} type="button" aria-label={t('control.more_actions')} aria-expanded={menuOpen} data-testid="pump-menu-toggle" onClick={() => setMenuOpen(!menuOpen)}>
        ⋮{active && <span className="kv-dot" />}
      </button>
      {menuOpen && (
        <span role="menu" className="kv-pump-menu-pop" onClick={() => setMenuOpen(false)}>
          {active && (
            <button type="button" role="menuitem" disabled={!online} onClick={() => useOrderStore.getState().openOrdersSheet(activeOrderId ?? null)}>
              {t('control.view_active_order')}
            </button>
          )}
          {pourEntry === 'by_card' && (
            <button type="button" role="menuitem" disabled={byCardDisabled} onClick={onStartByCard}>
              {t('control.start_fueling_by_card')}
              {!can(caps, 'card_from_keypad') && <small> · {t('dispenser.not_supported_by_protocol')}</small>}
            </button>
          )}
          {pourEntry === 'stop' && (
            <button type="button" role="menuitem" className="kv-menu-danger" disabled={blocked} onClick={onStop}>
              {t('control.stop_fueling')}
            </button>
          )}
          {(pourEntry === 'pause_unsupported' || pourEntry === 'resume_unsupported') && (
            <button type="button" role="menuitem" disabled>
              {t(pourEntry === 'pause_unsupported' ? 'control.pause_fueling' : 'control.resume_fueling')}
              <small> · {t('dispenser.not_supported_by_protocol')}</small>
            </button>
          )}
          <button type="button" role="menuitem" disabled={!online} onClick={() => openDispenserHistory(id)}>
            {t('control.order_history')}
          </button>
        </span>
      )}
    </span>
  );
}
