// The settings screen's rules that need no page: which tab shows, the monitor column editor's
// moves, the printer picker's options, where a mode change leads, and the device form's copy.
import type { DeviceConfigEntity, RoleType } from '@/api/records';
import { translate } from '@/i18n';
import { managesIntegration } from '@/features/settings/integrationModel';
import type { AppMode, SettingsData } from '@/stores/settingsStore';
import { MONITOR_COLUMNS, type MonitorColumn } from '@/features/dispensers/monitorModel';

/** The tabs these roles may see, in table order: those for managers only to an Administrator or a Manager. */
export function visibleTabs<T extends { managersOnly: boolean }>(tabs: readonly T[], roles: readonly RoleType[] | null | undefined): T[] {
  return tabs.filter((tab) => !tab.managersOnly || managesIntegration(roles));
}

/** The tab a query names when this user may see it, else the first ("general"). */
export function pickTab<T extends string>(visible: readonly T[], query: string | null): T {
  return visible.find((id) => id === query) ?? visible[0];
}

/** The receipt printer: the order printer, else the older general printer, else none. */
export function receiptPrinterName(data: Pick<SettingsData, 'orderPrinterName' | 'printerName'>): string {
  return data.orderPrinterName || data.printerName || '';
}

/** The receipt paper: the order printer's width, else the older general width, else 80 mm. */
export function receiptPaperWidth(data: Pick<SettingsData, 'orderPrinterWidth' | 'printerWidth'>): string {
  return data.orderPrinterWidth || data.printerWidth || '80mm';
}

/** The picker's options: the fetched names, with a stored name they lack put first. */
export function printerOptions(names: readonly string[], current: string): string[] {
  return current && !names.includes(current) ? [current, ...names] : [...names];
}

/** Where choosing a mode leads from `pathname`: the warehouse, the home screen, or nowhere. */
export function modeDestination(mode: AppMode, pathname: string, warehouse: string, home: string): string | null {
  const inWarehouse = pathname.startsWith(warehouse.replace(/\/$/, ''));
  if (mode === 'warehouse' && !inWarehouse) return warehouse;
  if (mode === 'fuel' && inWarehouse) return home;
  return null;
}

// ---- monitor columns ----

export interface ColumnRow {
  key: MonitorColumn;
  visible: boolean;
}

/** The editor's rows: the visible columns in their order, then the hidden ones in the canonical order. */
export function columnRows(visible: readonly MonitorColumn[]): ColumnRow[] {
  const hidden = MONITOR_COLUMNS.filter((k) => !visible.includes(k));
  return [...visible.map((key) => ({ key, visible: true })), ...hidden.map((key) => ({ key, visible: false }))];
}

/** Switching a column: on appends it, off removes it unless it is the last one shown. */
export function toggleColumn(visible: readonly MonitorColumn[], key: MonitorColumn): MonitorColumn[] {
  if (!visible.includes(key)) return [...visible, key];
  return visible.length > 1 ? visible.filter((k) => k !== key) : [...visible];
}

/** The visible column at `from` moved to `to` (a drop, or a swap with a neighbour). */
export function moveColumn(visible: readonly MonitorColumn[], from: number, to: number): MonitorColumn[] {
  const next = [...visible];
  if (from < 0 || from >= next.length || to < 0 || to >= next.length || from === to) return next;
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

// ---- device form ----

/** The device configuration's fields that the device tab edits. */
export const DEVICE_FORM_FIELDS = [
  'company_name',
  'company_address',
  'company_tax_code',
  'company_phone',
  'company_email',
  'company_website',
  'receipt_footer',
  'receipt_template_58mm',
  'receipt_template_80mm',
  'label_template',
  'qr_code_url',
  'logo_path',
  'base_url',
] as const;

export type DeviceFormField = (typeof DEVICE_FORM_FIELDS)[number];
export type DeviceForm = Record<DeviceFormField, string>;

/** The working copy of a stored record: each field's text, "" when unset. */
export function deviceForm(config: Partial<DeviceConfigEntity> | null): DeviceForm {
  const form = {} as DeviceForm;
  for (const f of DEVICE_FORM_FIELDS) {
    const v = config?.[f];
    form[f] = typeof v === 'string' ? v : '';
  }
  return form;
}

export function deviceFormDirty(form: DeviceForm, config: Partial<DeviceConfigEntity> | null): boolean {
  const stored = deviceForm(config);
  return DEVICE_FORM_FIELDS.some((f) => form[f] !== stored[f]);
}

/** The record to save: the stored one with the form's fields, an empty text stored as null. */
export function configWithForm<T extends object>(config: T, form: DeviceForm): T {
  const next: Record<string, unknown> = { ...(config as Record<string, unknown>) };
  for (const f of DEVICE_FORM_FIELDS) next[f] = form[f] === '' ? null : form[f];
  return next as T;
}

/** The portal page of a company: the base without its "/api/v1" ending, or none. */
export function portalCompanyUrl(baseUrl: string | null | undefined, companyId: string | null | undefined): string | null {
  if (!companyId) return null;
  const base = (baseUrl ?? '').trim().replace(/\/api\/v1\/?$/, '').replace(/\/$/, '');
  return base ? `${base}/companies/${encodeURIComponent(companyId)}` : null;
}

// ---- portal claim errors ----

export interface ClaimError {
  kind?: string;
  consecutive?: number;
  status?: number | string | null;
  message?: string | null;
}

/** The text of a failed claim of the device by the portal. */
export function claimErrorText(e: ClaimError): string {
  const count = e.consecutive ?? 0;
  if (e.kind === 'network') return translate('settings.claim_error_network', { count });
  return translate('settings.claim_error_server', { count, status: e.status ?? '', message: e.message ?? '' });
}
