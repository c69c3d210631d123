// The pieces every settings tab is made of: a titled card, a labelled row and a row of choice
// buttons.
import type { ReactNode } from 'react';

export function SettingsSection({ title, description, children, danger, testId, action, icon, footer }: {
  title: string;
  description?: string;
  children: ReactNode;
  danger?: boolean;
  testId: string;
  /** Controls at the right of the header. */
  action?: ReactNode;
  /** A primeicons class shown in a tile before the title. */
  icon?: string;
  footer?: ReactNode;
}) {
  return (
    <section className={`kv-settings-section${danger ? ' kv-danger' : ''}`} data-testid={testId}>
      <header className="kv-settings-head">
        {icon && <i className={`kv-settings-icon ${icon}`} aria-hidden="true" />}
        <div className="kv-settings-titles">
          <h3>{title}</h3>
          {description && <p className="kv-muted">{description}</p>}
        </div>
        {action && <div className="kv-settings-action">{action}</div>}
      </header>
      {children}
      {footer && <footer className="kv-settings-footer">{footer}</footer>}
    </section>
  );
}

/** A label (with an optional description) and its control, side by side unless stacked. */
export function SettingsRow({ label, description, children, stacked, testId, htmlFor }: {
  label: string;
  description?: string;
  children: ReactNode;
  stacked?: boolean;
  testId?: string;
  htmlFor?: string;
}) {
  return (
    <div className={`kv-settings-row${stacked ? ' kv-stacked' : ''}`} data-testid={testId}>
      <div className="kv-settings-label">
        {htmlFor ? <label htmlFor={htmlFor}>{label}</label> : <span>{label}</span>}
        {description && <small className="kv-muted">{description}</small>}
      </div>
      <div className="kv-settings-control">{children}</div>
    </div>
  );
}

export interface Choice<T extends string | number> {
  value: T;
  label: string;
  icon?: string;
}

/** A radio group drawn as a row of buttons; choosing the selected one does nothing. */
export function SegmentedChoice<T extends string | number>({ label, value, options, onChange, disabled, testId }: {
  label: string;
  value: T | null;
  options: readonly Choice<T>[];
  onChange: (value: T) => void;
  disabled?: boolean;
  testId?: string;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="kv-settings-choice" data-testid={testId}>
      {options.map((o) => (
        <button
          key={String(o.value)}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          className={o.value === value ? 'kv-selected' : undefined}
          disabled={disabled}
          onClick={() => {
            if (o.value !== value) onChange(o.value);
          }}
        >
          {o.icon && <i className={o.icon} aria-hidden="true" />}
          {o.label}
        </button>
      ))}
    </div>
  );
}
