// Whole records for tests, with the fields a test does not care about filled in.
import type { UserEntity } from '@/api/records';

export function makeUser(fields: Partial<UserEntity> = {}): UserEntity {
  return {
    id: 'u-1',
    full_name: 'Администратор',
    username: 'admin',
    phone_number: '',
    roles: ['Administrator'],
    device_id: '',
    created_at: '2024-01-01T00:00:00Z',
    updated_at: '2024-01-01T00:00:00Z',
    deleted_at: null,
    version: 1,
    ...fields,
  };
}
