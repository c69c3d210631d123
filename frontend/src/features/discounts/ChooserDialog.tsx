// The chooser of a rule's products or groups: a long list drawn a window at a time.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { type NamedItem } from '@/features/discounts/discountModel';

const ROW_HEIGHT = 36;

const LIST_HEIGHT = 320;

const OVERSCAN = 3;

interface ChooserProps {
  title: string;
  items: (NamedItem & { groupId?: string | null })[];
  chosen: string[];
  groups?: NamedItem[];
  onApply: (ids: string[]) => void;
  onClose: () => void;
}

export function ChooserDialog({ title, items, chosen, groups, onApply, onClose }: ChooserProps) {
  const { t } = useTranslation();
  const [work, setWork] = useState<string[]>(chosen);
  const [search, setSearch] = useState('');
  const [group, setGroup] = useState('');
  const [scroll, setScroll] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = 0;
  }, []);
  const text = search.trim().toLocaleLowerCase();
  const found = items.filter(
    (i) => (!group || i.groupId === group) && i.name.toLocaleLowerCase().includes(text) && i.id,
  );
  const first = Math.max(0, Math.floor(scroll / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(found.length, Math.ceil((scroll + LIST_HEIGHT) / ROW_HEIGHT) + OVERSCAN);
  const toggle = (id: string) => setWork((w) => (w.includes(id) ? w.filter((x) => x !== id) : [...w, id]));
  return (
    <Dialog visible onHide={onClose} header={title} modal className="kv-form-dialog">
      <label className="kv-field">
        <span>{t('discount.search')}</span>
        <InputText value={search} onChange={(e) => setSearch(e.target.value)} />
      </label>
      {groups && (
        <label className="kv-field">
          <span>{t('discount.group')}</span>
          <select value={group} onChange={(e) => setGroup(e.target.value)}>
            <option value="">{t('discount.all_groups')}</option>
            {groups.map((g) => (
              <option key={g.id ?? ''} value={g.id ?? ''}>
                {g.name}
              </option>
            ))}
          </select>
        </label>
      )}
      <div className="kv-chooser-tools">
        <span>{t('discount.found', { found: found.length, total: items.length })}</span>
        <Button
          type="button"
          text
          label={t('discount.choose_found')}
          onClick={() => setWork((w) => [...w, ...found.map((i) => i.id as string).filter((id) => !w.includes(id))])}
        />
        <Button
          type="button"
          text
          label={t('discount.drop_found')}
          onClick={() => setWork((w) => w.filter((id) => !found.some((i) => i.id === id)))}
        />
      </div>
      <div
        ref={box}
        data-testid="chooser-list"
        style={{ height: LIST_HEIGHT, overflowY: 'auto', position: 'relative' }}
        onScroll={(e) => setScroll(e.currentTarget.scrollTop)}
      >
        {found.length === 0 ? (
          <div>{t('message.no_data')}</div>
        ) : (
          <div style={{ height: found.length * ROW_HEIGHT, position: 'relative' }}>
            {found.slice(first, last).map((item, k) => (
              <label
                key={item.id}
                className="kv-check"
                style={{ position: 'absolute', top: (first + k) * ROW_HEIGHT, height: ROW_HEIGHT, left: 0, right: 0 }}
              >
                <input type="checkbox" checked={work.includes(item.id as string)} onChange={() => toggle(item.id as string)} />
                <span>{item.name}</span>
              </label>
            ))}
          </div>
        )}
      </div>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button
          type="button"
          label="ОК"
          onClick={() => {
            onApply(work);
            onClose();
          }}
        />
      </div>
    </Dialog>
  );
}
