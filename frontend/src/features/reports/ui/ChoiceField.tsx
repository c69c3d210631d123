// A labelled choice of a filter dialog: "all" first, then the options.
export interface Choice {
  value: string;
  label: string;
}

export function ChoiceField({ label, all, value, options, onChange }: { label: string; all: string; value: string; options: readonly Choice[]; onChange: (value: string) => void }) {
  return (
    <label className="kv-field">
      <span>{label}</span>
      <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{all}</option>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** Texts that are their own values. */
export const plainChoices = (texts: readonly string[]): Choice[] => texts.map((x) => ({ value: x, label: x }));
