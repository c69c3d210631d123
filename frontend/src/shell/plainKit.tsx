// The login's and error pages' buttons and inputs: plain elements carrying the class names and
// attributes the component kit renders, so its theme styles them alike while the kit's runtime
// (about half the entry module) stays in the lazily loaded chunks.
import { forwardRef, type ButtonHTMLAttributes, type InputHTMLAttributes } from 'react';
import '@/shell/plainKit.css';

function classes(...names: (string | false | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

export interface PlainButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label?: string;
  /** Icon classes, e.g. "pi pi-eye"; with no label the button is icon-only. */
  icon?: string;
  /** The borderless "text" look. */
  text?: boolean;
  /** A spinner in place of the icon; the button is disabled meanwhile. */
  loading?: boolean;
}

export function PlainButton({ label, icon, text, loading, className, disabled, type = 'button', ...rest }: PlainButtonProps) {
  const off = Boolean(disabled || loading);
  return (
    <button
      aria-label={label}
      {...rest}
      type={type}
      disabled={off}
      className={classes(
        className,
        'p-button p-component',
        !label && Boolean(icon) && 'p-button-icon-only',
        text && 'p-button-text',
        off && 'p-disabled',
        loading && 'p-button-loading p-button-loading-left',
        loading && !icon && 'p-button-loading-label-only',
      )}
      data-pc-name="button"
      data-pc-section="root"
    >
      {loading ? (
        <span className="p-button-icon p-c p-button-icon-left p-button-loading-icon pi pi-spin pi-spinner" data-pc-section="loadingicon" />
      ) : icon ? (
        <span className={`p-button-icon p-c ${icon}`} data-pc-section="icon" />
      ) : null}
      <span className="p-button-label p-c" data-pc-section="label">
        {label ?? '\u00a0'}
      </span>
    </button>
  );
}

export interface PlainInputProps extends InputHTMLAttributes<HTMLInputElement> {
  invalid?: boolean;
}

export const PlainInput = forwardRef<HTMLInputElement, PlainInputProps>(function PlainInput(
  { invalid, className, ...rest },
  ref,
) {
  const filled = rest.value !== undefined && rest.value !== null && String(rest.value).length > 0;
  return (
    <input
      ref={ref}
      {...rest}
      className={classes('p-inputtext p-component', invalid && 'p-invalid', filled && 'p-filled', rest.disabled && 'p-disabled', className)}
      data-pc-name="inputtext"
      data-pc-section="root"
    />
  );
});
