// Pieces shared by the contract forms: a labelled field, the status badges of a contract and
// the client choices of a form.
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { ClientEntity, ContractEntity } from '@/api/records';
import { useContractCommands } from '@/features/contracts/store';
import { dateStatus, lifecycleKey, today } from '@/features/contracts/contractModel';

export function Field({ label, error, hint, children }: { label: string; error?: string; hint?: string; children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <label className="kv-field">
      <span>{label}</span>
      {children}
      {hint && <small>{hint}</small>}
      {error && <small className="kv-tone-danger">{t(error)}</small>}
    </label>
  );
}

export function StatusBadges({ contract }: { contract: ContractEntity }) {
  const { t } = useTranslation();
  const status = dateStatus(contract, today());
  return (
    <>
      <span className={`kv-badge kv-badge-${status}`} data-testid="date-status">
        {t(`contract.status_${status}`)}
      </span>{' '}
      <span className="kv-badge" data-testid="lifecycle">
        {t(lifecycleKey(contract.status))}
      </span>
    </>
  );
}

/** The live clients to choose from (none when the client list cannot be read). */
export function useClientChoices(open: boolean): ClientEntity[] {
  const [clients, setClients] = useState<ClientEntity[]>([]);
  useEffect(() => {
    if (!open) return;
    useContractCommands
      .getState()
      .clientChoices()
      .then(setClients)
      .catch(() => setClients([]));
  }, [open]);
  return clients;
}
