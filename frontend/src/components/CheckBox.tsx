// A multi-select list of items by id.
import type { Id } from '@/api/types';

export interface CheckItem {
  id: Id;
  name: string;
}

/** The selection with `id` toggled: removed when present, else appended. */
export function toggleId(selected: Id[], id: Id): Id[] {
  return selected.includes(id) ? selected.filter((x) => x !== id) : [...selected, id];
}

export function CheckBox({
  items, selectedIds = [], onSelectionChange, className = '', variant = 'default',
}: { items: CheckItem[]; selectedIds?: Id[]; onSelectionChange: (ids: Id[]) => void; className?: string; variant?: 'default' | 'card' }) {
  return (
    <div className={`kv-checklist kv-checklist-${variant} ${className}`}>
      {items.map((item) => {
        const checked = selectedIds.includes(item.id);
        return (
          <label
            key={String(item.id)}
            className={variant === 'card' ? `kv-check-card${checked ? ' kv-check-card-on kv-tone-info' : ''}` : 'kv-check'}
          >
            <input type="checkbox" checked={checked} onChange={() => onSelectionChange(toggleId(selectedIds, item.id))} />
            <span>{item.name}</span>
          </label>
        );
      })}
    </div>
  );
}
