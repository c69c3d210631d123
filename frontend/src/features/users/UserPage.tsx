// The users screen (Administrator only): the station's operators with their roles, a filter by
// text and roles, the add, edit and change-password forms and the delete confirmation. Every
// failure shows the core's message and closes the form.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { type z } from 'zod';
import type { UserEntity } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityForm } from '@/components/EntityForm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { TextField } from '@/features/equipment/FormFields';
import { useUserStore } from '@/stores/userStore';
import { canChangePassword, userMatches, type UserFilter } from '@/features/users/userRules';
import '@/features/equipment/equipment.css';

import { createSchema, updateSchema, passwordSchema, RoleChecks, PasswordField, RoleBadges } from '@/features/users/userForms';
import { UserFilterDialog } from '@/features/users/UserFilterDialog';

type Editing =
  | { kind: 'create'; record: z.input<typeof createSchema> }
  | { kind: 'update'; record: z.input<typeof updateSchema> }
  | { kind: 'password'; record: z.input<typeof passwordSchema> };

export function UserPage() {
  const { t } = useTranslation();
  const users = useUserStore((s) => s.users);
  const loading = useUserStore((s) => s.loading);
  const currentUser = useUserStore((s) => s.currentUser);
  const [filter, setFilter] = useState<UserFilter>({ search: '', roles: [] });
  const [filterOpen, setFilterOpen] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);
  const deleting = useDeleteWithConfirm<UserEntity>((u) => remove(u));

  useEffect(() => {
    useUserStore
      .getState()
      .loadUsers()
      .catch((e: unknown) => showErrorToast(failureText(e)));
  }, []);

  const rows = useMemo(() => users.filter((u) => userMatches(u, filter)), [users, filter]);
  const close = () => setEditing(null);
  // A failure shows the core's message; the form closes either way.
  const submit = async (run: () => Promise<unknown>, success: string) => {
    try {
      await run();
      showSuccessToast(success);
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  const remove = async (u: UserEntity) => {
    if (!u.id) {
      showErrorToast('user_page.no_id');
      return;
    }
    await submit(() => useUserStore.getState().deleteUser(u.id as string), 'user_page.deleted');
  };

  const columns: Column<UserEntity>[] = [
    { key: 'full_name', header: t('user_page.full_name'), accessor: 'full_name' },
    { key: 'username', header: t('user_page.username'), accessor: 'username' },
    { key: 'phone_number', header: t('user_page.phone_number'), accessor: (u) => u.phone_number ?? '' },
    { key: 'roles', header: t('user_page.roles'), accessor: () => '', sortable: false, render: (u) => <RoleBadges roles={u.roles} /> },
  ];
  const store = useUserStore.getState;

  return (
    <div className="kv-page">
      <PageHeader
        title="menu.dictionary.users"
        addButtonText="user_page.add_user"
        onAdd={() => setEditing({ kind: 'create', record: { full_name: '', username: '', phone_number: '', password: '', roles: [] } })}
        showSearch={false}
        hasActiveFilters={Boolean(filter.search.trim()) || filter.roles.length > 0}
        onShowFilters={() => setFilterOpen(true)}
        clearFilters={() => setFilter({ search: '', roles: [] })}
      />
      <EntityTable
        data={rows}
        columns={columns}
        loading={loading}
        pageSize={25}
        rowKey={(u, i) => u.id ?? i}
        actions={(u) =>
          canChangePassword(currentUser?.roles ?? [], u)
            ? [
                {
                  label: t('user_page.change_password'),
                  icon: 'pi pi-key',
                  className: 'kv-destructive',
                  command: () => setEditing({ kind: 'password', record: { id: u.id ?? '', password: '' } }),
                },
              ]
            : []
        }
        onEdit={(u) =>
          setEditing({ kind: 'update', record: { id: u.id ?? '', full_name: u.full_name, phone_number: u.phone_number ?? '', roles: u.roles } })
        }
        onDelete={deleting.ask}
        emptyMessage={t('message.no_data')}
      />
      <UserFilterDialog open={filterOpen} value={filter} onApply={setFilter} onClose={() => setFilterOpen(false)} />
      <EntityForm
        visible={editing?.kind === 'create'}
        onHide={close}
        header={t('user_page.add_user')}
        schema={createSchema as never}
        initialData={(editing?.kind === 'create' ? editing.record : {}) as never}
        onSave={(dto: z.output<typeof createSchema>) => submit(() => store().createUser(dto), 'user_page.created')}
      >
        <TextField name="full_name" label="user_page.full_name" />
        <TextField name="username" label="user_page.username" />
        <TextField name="phone_number" label="user_page.phone_number" />
        <PasswordField name="password" label="user_page.password" placeholder="user_page.password_placeholder" />
        <RoleChecks />
      </EntityForm>
      <EntityForm
        visible={editing?.kind === 'update'}
        onHide={close}
        header={t('user_page.edit_user')}
        schema={updateSchema as never}
        initialData={(editing?.kind === 'update' ? editing.record : {}) as never}
        onSave={(dto: z.output<typeof updateSchema>) => submit(() => store().updateUser(dto), 'user_page.updated')}
      >
        <TextField name="full_name" label="user_page.full_name" />
        <TextField name="phone_number" label="user_page.phone_number" />
        <RoleChecks />
      </EntityForm>
      <EntityForm
        visible={editing?.kind === 'password'}
        onHide={close}
        header={t('user_page.change_password')}
        schema={passwordSchema as never}
        initialData={(editing?.kind === 'password' ? editing.record : {})}
        onSave={(dto: z.output<typeof passwordSchema>) => submit(() => store().changeUserPassword(dto), 'user_page.password_changed')}
      >
        <PasswordField name="password" label="user_page.new_password" placeholder="user_page.new_password_placeholder" />
      </EntityForm>
      <DeleteConfirmDialog
        state={deleting}
        title={t('user_page.confirm_delete')}
        question={(u) => (
          <>
            <p>{t('user_page.delete_warning', { name: u.full_name })}</p>
            <p>{t('user_page.irreversible')}</p>
          </>
        )}
      />
    </div>
  );
}
