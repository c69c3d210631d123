// The integration tab's journal: the outbox a page of 20 at a time by status, the re-send of a
// rejected or failed event, and what was sent and answered for any row.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { failureText, showErrorToast } from '@/app/toast';
import { SettingsSection } from '@/features/settings/SettingsSection';
import {
  OUTBOX_STATUSES,
  dottedStamp,
  eventCaptionKey,
  pageCount,
  prettyJson,
  type OutboxPage,
  type OutboxRowDetail,
} from '@/features/settings/integrationModel';
import { useIntegrationStore } from '@/features/settings/store';

export function IntegrationJournalPanel({ reload }: { reload: number }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<string>('');
  const [page, setPage] = useState(1);
  const [data, setData] = useState<OutboxPage>({ rows: [], total: 0 });
  const [retrying, setRetrying] = useState<number | null>(null);
  const [detail, setDetail] = useState<OutboxRowDetail | null>(null);

  const load = useCallback(async () => {
    try {
      setData((await useIntegrationStore.getState().listOutbox(status || null, page)) ?? { rows: [], total: 0 });
    } catch (e) {
      console.warn('integration journal:', failureText(e));
    }
  }, [status, page]);
  useEffect(() => {
    void load();
  }, [load, reload]);

  const eventCaption = (event: string) => {
    const key = eventCaptionKey(event);
    return key ? t(key) : event;
  };
  const retry = async (id: number) => {
    setRetrying(id);
    try {
      await useIntegrationStore.getState().retryRow(id);
      await load();
    } catch (e) {
      showErrorToast(failureText(e));
    } finally {
      setRetrying(null);
    }
  };
  const open = async (id: number) => {
    try {
      setDetail(await useIntegrationStore.getState().getOutboxRow(id));
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  const pages = pageCount(data.total);

  return (
    <SettingsSection title={t('integration.journal_title')} testId="integration-journal">
      <div className="kv-form-buttons" role="group" data-testid="integration-filter">
        {OUTBOX_STATUSES.map((s) => (
          <Button
            key={s || 'all'}
            type="button"
            size="small"
            outlined={s !== status}
            aria-pressed={s === status}
            label={t(`integration.status.${s || 'all'}`)}
            onClick={() => {
              setStatus(s);
              setPage(1);
            }}
          />
        ))}
      </div>
      <div className="kv-table-scroll">
        <table className="kv-table" data-testid="integration-outbox">
          <thead>
            <tr>
              <th>{t('integration.column.created')}</th>
              <th>{t('integration.column.document')}</th>
              <th>{t('integration.column.event')}</th>
              <th>{t('integration.column.status')}</th>
              <th>{t('integration.column.attempts')}</th>
              <th>{t('integration.column.reason')}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {data.rows.length === 0 ? (
              <tr>
                <td colSpan={7}>{t('integration.no_rows')}</td>
              </tr>
            ) : (
              data.rows.map((row) => (
                <tr key={row.id} data-testid="integration-outbox-row" data-status={row.status} data-event={row.event}>
                  <td>{dottedStamp(row.created_at, true)}</td>
                  <td className="kv-mono">{row.document_id.slice(0, 8)}</td>
                  <td>{eventCaption(row.event)}</td>
                  <td>{t(`integration.status.${row.status}`, { defaultValue: row.status })}</td>
                  <td>{row.attempts}</td>
                  <td className="kv-ellipsis" title={row.last_error ?? undefined}>
                    {row.last_error ?? ''}
                  </td>
                  <td>
                    <Button type="button" text size="small" label="JSON" onClick={() => void open(row.id)} />
                    {(row.status === 'rejected' || row.status === 'error') && (
                      <Button
                        type="button"
                        size="small"
                        label={t('integration.send_again')}
                        loading={retrying === row.id}
                        disabled={retrying !== null}
                        onClick={() => void retry(row.id)}
                      />
                    )}
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      <div className="kv-pager" data-testid="integration-pager">
        <Button type="button" text icon="pi pi-angle-left" aria-label={t('integration.previous')} disabled={page <= 1} onClick={() => setPage(page - 1)} />
        <span>
          {page} / {pages} · {data.total}
        </span>
        <Button type="button" text icon="pi pi-angle-right" aria-label={t('integration.next')} disabled={page >= pages} onClick={() => setPage(page + 1)} />
      </div>
      <Dialog
        visible={detail !== null}
        onHide={() => setDetail(null)}
        header={detail ? `${detail.row.event} · ${detail.row.document_id}` : ''}
        style={{ width: '80vw' }}
        modal
        data-testid="integration-row-detail"
      >
        <h4>{t('integration.sent_block')}</h4>
        <pre className="kv-mono">{prettyJson(detail?.payload)}</pre>
        <h4>{t('integration.response_block')}</h4>
        <pre className="kv-mono">{prettyJson(detail?.response)}</pre>
      </Dialog>
    </SettingsSection>
  );
}
