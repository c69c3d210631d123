// The printing tab: the receipt and label printers with their paper, print-on-close, and the way
// to the printer test screen. Every choice is kept at once and used by the next print.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { InputSwitch } from 'primereact/inputswitch';
import { showErrorToast } from '@/app/toast';
import { usePrinterNames } from '@/features/printing/usePrinterNames';
import { paths } from '@/shell/paths';
import { useSettingsStore } from '@/stores/settingsStore';
import { SegmentedChoice, SettingsRow, SettingsSection, type Choice } from '@/features/settings/SettingsSection';
import { printerOptions, receiptPaperWidth, receiptPrinterName } from '@/features/settings/settingsModel';

function PrinterPicker({ label, value, names, loading, onChange, testId }: {
  label: string;
  value: string;
  names: readonly string[];
  loading: boolean;
  onChange: (name: string) => void;
  testId: string;
}) {
  const { t } = useTranslation();
  const options = printerOptions(names, value);
  return (
    <select className="p-inputtext" aria-label={label} data-testid={testId} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="" disabled={value !== ''}>
        {loading ? t('settings.printer_loading') : options.length === 0 ? t('settings.no_printers') : t('settings.printer_none')}
      </option>
      {options.map((name) => (
        <option key={name} value={name}>
          {name}
        </option>
      ))}
    </select>
  );
}

export function PrintingTab() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const data = useSettingsStore((s) => s.data);
  const widths: Choice<string>[] = [
    { value: '58mm', label: t('settings.width_58') },
    { value: '80mm', label: t('settings.width_80') },
  ];
  // The previous list stays. The core's reason is the print service's own text (such as "Bad
  // file descriptor" when no scheduler runs): the operator reads what it means, the log keeps it.
  const fetchFailed = useCallback((why: string) => {
    console.warn('[Printing] the printers could not be listed:', why);
    showErrorToast('settings.printing_unavailable');
  }, []);
  const { names, loading, unavailable, refresh } = usePrinterNames(fetchFailed);

  const store = useSettingsStore.getState;
  const refreshButton = (
    <Button
      type="button"
      text
      size="small"
      icon={`pi pi-refresh${loading ? ' pi-spin' : ''}`}
      label={t('settings.refresh_printers_short')}
      data-testid="settings-refresh-printers"
      disabled={loading}
      onClick={() => void refresh()}
    />
  );
  return (
    <div className="kv-settings-tab" data-testid="settings-printing">
      {unavailable && (
        <div className="kv-settings-banner kv-danger" role="alert" data-testid="settings-printing-unavailable">
          <i className="pi pi-exclamation-triangle" aria-hidden="true" />
          <span>{t('settings.printing_unavailable')}</span>
        </div>
      )}
      <SettingsSection title={t('settings.receipts_title')} description={t('settings.receipts_description')} testId="settings-receipts" icon="pi pi-print" action={refreshButton}>
        <SettingsRow label={t('settings.printer')}>
          <PrinterPicker
            label={t('settings.printer')}
            testId="settings-order-printer"
            value={receiptPrinterName(data)}
            names={names}
            loading={loading}
            onChange={(name) => store().setOrderPrinterName(name)}
          />
        </SettingsRow>
        <SettingsRow label={t('settings.paper_width')}>
          <SegmentedChoice label={t('settings.paper_width')} testId="settings-order-width" value={receiptPaperWidth(data)} options={widths} onChange={(w) => store().setOrderPrinterWidth(w)} />
        </SettingsRow>
        <SettingsRow label={t('settings.print_on_close')} description={t('settings.print_on_close_description')} htmlFor="settings-print-on-close">
          <InputSwitch
            inputId="settings-print-on-close"
            data-testid="settings-print-on-close"
            checked={data.printOnCloseOrder === true}
            onChange={(e) => store().setPrintOnCloseOrder(!!e.value)}
          />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title={t('settings.labels_title')} description={t('settings.labels_description')} testId="settings-labels" icon="pi pi-tag">
        <SettingsRow label={t('settings.printer')}>
          <PrinterPicker
            label={t('settings.printer')}
            testId="settings-label-printer"
            value={data.labelPrinterName || ''}
            names={names}
            loading={loading}
            onChange={(name) => store().setLabelPrinterName(name)}
          />
        </SettingsRow>
        <SettingsRow label={t('settings.paper_width')}>
          <SegmentedChoice label={t('settings.paper_width')} testId="settings-label-width" value={data.labelPrinterWidth || '58mm'} options={widths} onChange={(w) => store().setLabelPrinterWidth(w)} />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title={t('settings.printer_test_title')} description={t('settings.printer_test_description')} testId="settings-printer-test" icon="pi pi-check-square">
        <Button type="button" label={t('settings.open')} data-testid="settings-open-test-print" onClick={() => navigate(paths.testPrint())} />
      </SettingsSection>
    </div>
  );
}
