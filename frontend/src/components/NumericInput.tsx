// A number field with grouped display and an on-screen number pad.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { groupNumber, parseNumericText } from '@/components/numberText';

export interface NumericInputProps {
  value: number;
  onChange: (value: number) => void;
  onEnterPress?: () => void;
  readOnly?: boolean;
  suffix?: string;
  placeholder?: string;
  showNumpadButton?: boolean;
  action?: ReactNode;
}

export function NumericInput({
  value, onChange, onEnterPress, readOnly = false, suffix = '', placeholder = '', showNumpadButton = true, action,
}: NumericInputProps) {
  const [text, setText] = useState(groupNumber(value));
  const { t } = useTranslation();
  const [padOpen, setPadOpen] = useState(false);
  const focused = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const lastTyped = useRef<number>(value);
  // A field that opens with a number: the first key typed replaces it, as a till's staff expect
  // (the whole text is selected on focus; the pad's first key starts a new number).
  const selectOnRender = useRef(false);
  const padReplaces = useRef(false);
  // Whether the person typed since the field took the focus: the pad then goes on from there.
  const typedHere = useRef(false);

  useLayoutEffect(() => {
    if (!selectOnRender.current) return;
    selectOnRender.current = false;
    if (document.activeElement === input.current) input.current?.select();
  });

  useEffect(() => {
    if (value === 0) setText('');
    else if (!focused.current) setText(groupNumber(value));
    lastTyped.current = value;
  }, [value]);

  const type = (next: string) => {
    typedHere.current = true;
    setText(next);
    const n = parseNumericText(next);
    lastTyped.current = n;
    onChange(n);
  };

  return (
    <div className={action ? 'kv-numeric kv-numeric-with-action' : 'kv-numeric'}>
      <input
        ref={input}
        type="text"
        value={text}
        placeholder={placeholder}
        readOnly={readOnly}
        inputMode={padOpen ? 'none' : 'decimal'}
        onFocus={(e) => {
          focused.current = true;
          typedHere.current = false;
          if (readOnly) return;
          const plain = value ? String(parseNumericText(text) || value) : '';
          if (plain === text) e.currentTarget.select();
          else {
            selectOnRender.current = true;
            setText(plain);
          }
        }}
        onMouseUp={(e) => {
          // A click that focused the field keeps the selection made on focus.
          if (selectOnRender.current || (e.currentTarget.selectionStart === 0 && e.currentTarget.selectionEnd === text.length)) e.preventDefault();
        }}
        onBlur={() => {
          focused.current = false;
          if (text === '') return;
          const shown = lastTyped.current > 0 ? lastTyped.current : value;
          setText(groupNumber(shown));
        }}
        onChange={(e) => type(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') onEnterPress?.();
        }}
      />
      <span className="kv-numeric-right">
        {action}
        {suffix && <span className="kv-suffix">{suffix}</span>}
        {!readOnly && showNumpadButton && (
          <button
            type="button"
            className="kv-numpad-toggle"
            aria-label={t('control.numpad')}
            aria-expanded={padOpen}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              // The pad replaces the on-screen keyboard: the field gives up the focus.
              if (!padOpen) {
                input.current?.blur();
                const n = lastTyped.current > 0 ? lastTyped.current : value;
                setText(n ? String(n) : '');
                padReplaces.current = Boolean(n) && !typedHere.current;
              } else if (text !== '') setText(groupNumber(parseNumericText(text)));
              setPadOpen(!padOpen);
            }}
          >
            ⌨
          </button>
        )}
      </span>
      {padOpen && (
        <Numpad
          onKey={(k) => {
            const replace = padReplaces.current;
            padReplaces.current = false;
            if (k === 'back') type(text.slice(0, -1));
            else if (k === 'clear') type('');
            else if (k === 'enter') {
              setPadOpen(false);
              if (text !== '') setText(groupNumber(parseNumericText(text)));
              onEnterPress?.();
            } else type(replace ? k : text + k);
          }}
        />
      )}
    </div>
  );
}

/** A character to append, or 'back', 'clear' or 'enter'. */
export type NumpadKey = string;

export function Numpad({ onKey }: { onKey: (key: NumpadKey) => void }) {
  const { t } = useTranslation();
  const keys = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '000', '0', '.'];
  return (
    <div className="kv-numpad" role="group" aria-label={t('control.numpad')}>
      {keys.map((k) => (
        <button key={k} type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => onKey(k)}>
          {k}
        </button>
      ))}
      <button type="button" aria-label={t('control.backspace')} onMouseDown={(e) => e.preventDefault()} onClick={() => onKey('back')}>
        ←
      </button>
      <button type="button" aria-label={t('control.clear')} onMouseDown={(e) => e.preventDefault()} onClick={() => onKey('clear')}>
        C
      </button>
      <button
        type="button"
        className="kv-numpad-enter"
        aria-label={t('control.enter')}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => onKey('enter')}
      >
        ✓
      </button>
    </div>
  );
}
