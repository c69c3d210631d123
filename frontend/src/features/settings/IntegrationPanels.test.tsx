import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { loadAndSwitch } from '@/i18n';
import { IntegrationConnectionPanel } from '@/features/settings/IntegrationConnectionPanel';
import { IntegrationPeriodPanel } from '@/features/settings/IntegrationPeriodPanel';
import { IntegrationStatePanel } from '@/features/settings/IntegrationStatePanel';
import type { IntegrationSettingsView, ReconcileSummary } from '@/features/settings/integrationModel';

afterEach(async () => {
  cleanup();
  await loadAndSwitch('ru');
});

const summary = (over: Partial<ReconcileSummary> = {}): ReconcileSummary => ({
  matched: 5, missing: [], mismatch: [], extra: [], unknown_extra: [], enqueued: 0, unsupported: false, shifts_enqueued: 0, ...over,
});

const view = (over: Partial<IntegrationSettingsView> = {}): IntegrationSettingsView => ({
  enabled: true, base_url: 'http://127.0.0.1:1', username: 'acc', has_password: true, doc_types: [], start_at: null,
  paused_reason: null, queue: { pending: 2, rejected: 0, error: 0 }, last_success_at: null, last_error: null, last_error_at: null,
  last_reconcile_at: null, last_reconcile_summary: null, ...over,
});

function period(props: Partial<Parameters<typeof IntegrationPeriodPanel>[0]>) {
  render(
    <IntegrationPeriodPanel
      view={view()}
      period={{ from: '2025-03-01', to: '2025-03-03' }}
      onPeriod={vi.fn()}
      op={null}
      progress={null}
      fresh={null}
      setFresh={vi.fn()}
      run={vi.fn()}
      {...props}
    />,
  );
}

describe('the integration period card', () => {
  it('shows a running fix with its day, days done, percentage and counts', () => {
    const progress = { op: 'fix', day: '2025-03-02', done: 1, total: 3, matched: 4, missing: 1, mismatch: 2, extra: 0, enqueued: 3 };
    period({ op: 'fix', progress });
    const box = screen.getByTestId('integration-progress');
    expect(box.textContent).toContain('Сверяю с получателем · 02.03.2025');
    expect(box.textContent).toContain('1 из 3 дн. · 33%');
    expect(box.textContent).toContain('Расходится: 2');
    expect(box.textContent).toContain('Поставлено в очередь: 3');
    expect(screen.getByTestId('integration-period').textContent).toContain('01.03.2025 – 03.03.2025 · 3 дн.');
    expect(screen.getByTestId<HTMLButtonElement>('integration-period').disabled).toBe(true);
    expect(screen.getByTestId<HTMLButtonElement>('integration-reconcile').disabled).toBe(true);
  });

  it('hides the progress of a run that has no days yet', () => {
    period({ op: 'resync', progress: { op: 'resync', day: null, done: 0, total: 0, matched: 0, missing: 0, mismatch: 0, extra: 0, enqueued: 0 } });
    expect(screen.queryByTestId('integration-progress')).toBeNull();
  });

  it('offers the fix for a fresh summary whose differences go beyond the unknown extras', () => {
    period({ fresh: summary({ missing: ['aaaaaaaa-1'], extra: ['bbbbbbbb-2'], unknown_extra: ['bbbbbbbb-2'] }) });
    expect(screen.getByTestId('integration-fix')).toBeTruthy();
    expect(screen.getByTestId('integration-summary').textContent).toContain('Неизвестных: 1');
    expect(screen.getByText(/Касса их не отменяет\. bbbbbbbb$/)).toBeTruthy();
  });

  it('shows the stored summary with its time and no fix; an unsupported one says only that', () => {
    period({ view: view({ last_reconcile_at: '2025-03-01T10:00:00Z', last_reconcile_summary: summary({ missing: ['m'] }) }) });
    expect(screen.getByTestId('integration-summary').textContent).toContain('Последняя сверка');
    expect(screen.queryByTestId('integration-fix')).toBeNull();
    cleanup();
    period({ fresh: summary({ unsupported: true, missing: ['m'] }) });
    expect(screen.getByTestId('integration-summary').textContent).toBe('Получатель не поддерживает сверку');
  });

  it('keeps the runs off while sending is disabled', () => {
    period({ view: view({ enabled: false }) });
    expect(screen.getByTestId<HTMLButtonElement>('integration-resync').disabled).toBe(true);
    expect(screen.getByTestId<HTMLButtonElement>('integration-reconcile').disabled).toBe(true);
  });
});

describe('the integration state card', () => {
  it.each([
    ['a known pause', 'bad_request', 'Получатель отверг пакет — отправка остановлена. После исправления', true],
    ['another pause', 'disk full', 'Отправка остановлена: disk full. После исправления', false],
  ])('shows %s with its text and offers the re-send only where it helps', (_name, reason, text, offered) => {
    render(<IntegrationStatePanel view={view({ paused_reason: reason })} busy={false} run={vi.fn()} />);
    expect(screen.getByTestId('integration-paused').textContent).toContain(text);
    expect(screen.getByTestId('integration-pending').textContent).toBe('В очереди: 2');
    expect(screen.queryByTestId('integration-retry-failed') !== null).toBe(offered);
  });
});

describe('the integration connection card', () => {
  it('takes no edit and no save until the stored settings have filled it, then shows them', () => {
    const props = { onSaved: vi.fn(), refresh: vi.fn() };
    const { rerender } = render(<IntegrationConnectionPanel view={null} {...props} />);
    const url = () => document.querySelector<HTMLInputElement>('#integration-url')!;
    // A save on the blank form would write an empty address and login over the stored ones.
    expect(screen.getByTestId<HTMLButtonElement>('integration-save').disabled).toBe(true);
    expect(url().disabled).toBe(true);
    expect(document.querySelector<HTMLInputElement>('#integration-enabled')!.disabled).toBe(true);
    rerender(<IntegrationConnectionPanel view={view({ enabled: false })} {...props} />);
    expect(url().value).toBe('http://127.0.0.1:1');
    expect(url().disabled).toBe(false);
    expect(screen.getByTestId<HTMLButtonElement>('integration-save').disabled).toBe(false);
  });
});
