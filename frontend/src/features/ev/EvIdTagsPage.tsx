// The charging service's ID tags (RFID cards and other identifiers that may start a charge):
// list, add, edit, block or unblock, delete. Failures of single operations are only logged.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { CsmsIdTag } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { translate } from '@/i18n';
import { useIdTagsStore } from '@/features/ev/stores';
import { EvTable, NotConnected, dash, dayText, useCsmsConnected } from '@/features/ev/evListParts';

const STATUSES = ['Accepted', 'Blocked', 'Expired', 'Invalid'];
const orNull = (s: string) => (s.trim() === '' ? null : s.trim());

interface TagForm {
  id_tag: string;
  name: string;
  parent_id_tag: string;
  status: string;
  expiry_date: string;
  editing: CsmsIdTag | null;
}
const NEW_TAG: TagForm = { id_tag: '', name: '', parent_id_tag: '', status: 'Accepted', expiry_date: '', editing: null };

export function EvIdTagsPage() {
  const { t } = useTranslation();
  const connected = useCsmsConnected();
  const { idTags, error } = useIdTagsStore();
  const [form, setForm] = useState<TagForm | null>(null);
  const [saving, setSaving] = useState(false);
  const deleting = useDeleteWithConfirm<CsmsIdTag>((tag) => remove(tag));
  useEffect(() => {
    if (connected) void useIdTagsStore.getState().load();
  }, [connected]);
  if (connected === false) return <NotConnected />;
  const x = (key: string) => t(`ev_lists.id_tags.${key}`);

  const act = (work: Promise<CsmsIdTag>) => work.catch((e: unknown) => console.error('ID tag action failed:', e));
  const remove = (tag: CsmsIdTag) =>
    useIdTagsStore
      .getState()
      .remove(tag.id_tag)
      .catch((e: unknown) => console.error('ID tag delete failed:', e));
  const save = async () => {
    if (!form) return;
    setSaving(true);
    const fields = { name: orNull(form.name), parent_id_tag: orNull(form.parent_id_tag), status: form.status, expiry_date: orNull(form.expiry_date) };
    try {
      const tags = useIdTagsStore.getState();
      if (form.editing)
        await tags.update(form.id_tag, { ...fields, user_id: form.editing.user_id ?? null, max_active_transactions: form.editing.max_active_transactions ?? null });
      else await tags.create({ id_tag: form.id_tag.trim(), ...fields });
      setForm(null);
    } catch (e) {
      console.error('ID tag save failed:', e);
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="kv-ev-page" data-testid="ev-id-tags">
      <h2>{x('title')}</h2>
      <button type="button" onClick={() => setForm(NEW_TAG)}>
        {x('add')}
      </button>
      {error && <p className="kv-ev-error">{translate(error)}</p>}
      <h3>{x('list')}</h3>
      <p className="kv-muted">{x('list_hint')}</p>
      <EvTable
        testId="ev-id-tags-table"
        empty={x('empty')}
        head={[...['col_id_tag', 'col_name', 'col_status', 'col_parent', 'col_expiry'].map(x), '']}
        rows={idTags.map((tag) => [
          tag.id_tag,
          dash(tag.name),
          tag.status,
          dash(tag.parent_id_tag),
          dayText(tag.expiry_date),
          <span key="a" className="kv-ev-actions">
            {tag.status === 'Blocked' ? (
              <button type="button" onClick={() => void act(useIdTagsStore.getState().unblock(tag.id_tag))}>
                {x('unblock')}
              </button>
            ) : (
              <button type="button" onClick={() => void act(useIdTagsStore.getState().block(tag.id_tag))}>
                {x('block')}
              </button>
            )}
            <button
              type="button"
              onClick={() =>
                setForm({ id_tag: tag.id_tag, name: tag.name ?? '', parent_id_tag: tag.parent_id_tag ?? '', status: tag.status, expiry_date: tag.expiry_date?.slice(0, 10) ?? '', editing: tag })
              }
            >
              {x('edit')}
            </button>
            <button type="button" className="kv-menu-danger" onClick={() => deleting.ask(tag)}>
              {x('delete')}
            </button>
          </span>,
        ])}
      />
      {form && (
        <div role="dialog" aria-label={form.editing ? x('edit_title') : x('add')} className="kv-ev-dialog">
          <h3>{form.editing ? x('edit_title') : x('add')}</h3>
          <label>
            {x('col_id_tag')} <input value={form.id_tag} placeholder={x('id_placeholder')} disabled={Boolean(form.editing)} onChange={(e) => setForm({ ...form, id_tag: e.target.value })} />
          </label>
          <label>
            {x('col_name')} <input value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} />
          </label>
          <label>
            {x('col_parent')} <input value={form.parent_id_tag} placeholder={x('optional')} onChange={(e) => setForm({ ...form, parent_id_tag: e.target.value })} />
          </label>
          <label>
            {x('col_status')}
            <select value={form.status} onChange={(e) => setForm({ ...form, status: e.target.value })}>
              {STATUSES.map((s) => (
                <option key={s}>{s}</option>
              ))}
            </select>
          </label>
          <label>
            {x('col_expiry')} <input type="date" value={form.expiry_date} onChange={(e) => setForm({ ...form, expiry_date: e.target.value })} />
          </label>
          <button type="button" disabled={saving || !form.id_tag.trim()} onClick={() => void save()}>
            {saving ? x('saving') : x('save')}
          </button>
          <button type="button" onClick={() => setForm(null)}>
            {x('cancel')}
          </button>
        </div>
      )}
      <DeleteConfirmDialog state={deleting} title={t('message.confirm_delete')} question={() => x('confirm_delete')} />
    </div>
  );
}
