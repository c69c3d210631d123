// The monitoring tab: how many monitor windows may be open, and which columns the monitor shows
// in which order (dragged by the handle or moved a place left or right). Every change is kept at
// once; the monitor windows follow through the shared store.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputSwitch } from 'primereact/inputswitch';
import { monitorColumns, type MonitorColumn } from '@/features/dispensers/monitorModel';
import { useRowDrag } from '@/features/dispensers/rowDrag';
import { monitorWindowsMax, useSettingsStore } from '@/stores/settingsStore';
import { SegmentedChoice, SettingsRow, SettingsSection } from '@/features/settings/SettingsSection';
import { columnRows, moveColumn, toggleColumn } from '@/features/settings/settingsModel';

const WINDOW_LIMITS = [1, 2, 3, 4, 5, 6] as const;

export function MonitoringTab() {
  const { t } = useTranslation();
  const data = useSettingsStore((s) => s.data);
  const stored = data.monitoringColumns;
  const visible = monitorColumns(stored);
  const keep = (columns: MonitorColumn[]) => useSettingsStore.getState().setMonitoringColumns(columns);
  const resetColumns = () => {
    const { monitoringColumns: _dropped, ...rest } = useSettingsStore.getState().data;
    useSettingsStore.getState().setSettings(rest);
  };
  const { drag, start } = useRowDrag((key, index) => keep(moveColumn(visible, visible.indexOf(key as MonitorColumn), index)));
  const caption = (key: MonitorColumn) => t(`dispenser_monitoring.columns.${key}`);

  return (
    <div
      className={`kv-settings-tab${drag?.moving ? ' kv-dragging' : ''}`}
      data-testid="settings-monitoring"
      data-drag={drag ? (drag.moving ? 'moving' : 'pressed') : 'none'}
      data-drag-over={drag?.over ?? ''}
    >
      <SettingsSection title={t('settings.monitor_windows_title')} description={t('settings.monitor_windows_description')} testId="settings-monitor-windows" icon="pi pi-window-maximize">
        <SettingsRow label={t('settings.monitor_windows_max')} description={t('settings.monitor_windows_max_description')}>
          <SegmentedChoice
            label={t('settings.monitor_windows_max')}
            testId="settings-monitor-max"
            value={monitorWindowsMax(data)}
            options={WINDOW_LIMITS.map((n) => ({ value: n, label: String(n) }))}
            onChange={(n) => useSettingsStore.getState().setMonitorWindowsMax(n)}
          />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection
        title={t('settings.columns_title')}
        description={t('settings.columns_description')}
        testId="settings-columns"
        icon="pi pi-table"
        action={
          <Button type="button" text size="small" label={t('settings.columns_default')} data-testid="settings-columns-default" disabled={stored === undefined} onClick={resetColumns} />
        }
      >
        <table className="kv-settings-columns">
          <tbody>
            {columnRows(visible).map(({ key, visible: shown }, index) => {
              const marked = drag?.moving && drag.over === index;
              return (
                <tr key={key} data-testid={`settings-column-${key}`} data-visible={shown}>
                  <td>
                    {shown && (
                      <span
                        className={`kv-drag-handle${marked ? ' kv-drop-place' : ''}`}
                        data-drag-index={index}
                        data-testid="settings-column-drag"
                        role="button"
                        aria-label={`${t('settings.column_drag')}: ${caption(key)}`}
                        onPointerDown={(e) => start(e, key, caption(key), index)}
                      >
                        ⋮⋮
                      </span>
                    )}
                  </td>
                  <td>
                    <InputSwitch
                      inputId={`settings-column-switch-${key}`}
                      aria-label={caption(key)}
                      checked={shown}
                      disabled={shown && visible.length === 1}
                      onChange={() => keep(toggleColumn(visible, key))}
                    />
                  </td>
                  <td className="kv-grow">
                    <label htmlFor={`settings-column-switch-${key}`}>{caption(key)}</label>
                  </td>
                  <td>
                    {shown && (
                      <>
                        <Button type="button" text size="small" icon="pi pi-arrow-up" aria-label={t('settings.column_left')} title={t('settings.column_left')} disabled={index === 0} onClick={() => keep(moveColumn(visible, index, index - 1))} />
                        <Button type="button" text size="small" icon="pi pi-arrow-down" aria-label={t('settings.column_right')} title={t('settings.column_right')} disabled={index === visible.length - 1} onClick={() => keep(moveColumn(visible, index, index + 1))} />
                      </>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </SettingsSection>
      {drag?.moving && (
        <div className="kv-drag-label" style={{ left: drag.x + 12, top: drag.y + 12 }}>
          {drag.label}
        </div>
      )}
    </div>
  );
}
