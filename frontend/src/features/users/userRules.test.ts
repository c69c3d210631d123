import { describe, expect, it } from 'vitest';
import type { RoleType, UserEntity } from '@/api/records';
import { canChangePassword, userMatches, type UserFilter } from '@/features/users/userRules';

const user = (roles: RoleType[], phone: string | null = '+998 90 123 45 67') =>
  ({ id: 'u1', full_name: 'Алишер Каримов', username: 'alisher', phone_number: phone, roles }) as UserEntity;
const cashier = user(['Seller', 'Operator']);

describe('user filter', () => {
  it.each<[string, UserEntity, UserFilter, boolean]>([
    ['no filter', cashier, { search: '', roles: [] }, true],
    ['one of his roles ticked', cashier, { search: '', roles: ['Operator'] }, true],
    ['one of two ticked roles is his', cashier, { search: '', roles: ['Seller', 'Administrator'] }, true],
    ['none of the ticked roles', cashier, { search: '', roles: ['Administrator', 'Manager'] }, false],
    ['text in the full name, other case', cashier, { search: 'КАРИМОВ', roles: [] }, true],
    ['text in the user name', cashier, { search: 'alish', roles: [] }, true],
    ['text in the phone', cashier, { search: '123 45', roles: [] }, true],
    ['text nowhere, no phone', user(['Seller'], null), { search: '998', roles: [] }, false],
    ['text and role must both hold', cashier, { search: 'alisher', roles: ['Manager'] }, false],
  ])('%s', (_name, u, filter, kept) => {
    expect(userMatches(u, filter)).toBe(kept);
  });

  it.each<[RoleType[], RoleType[], boolean]>([
    [['Administrator'], ['Administrator'], true],
    [['Manager'], ['Administrator', 'Manager'], false],
    [['Manager'], ['Seller'], true],
    [[], ['Operator'], true],
  ])('a user with roles %j may change the password of one with %j: %s', (current, target, allowed) => {
    expect(canChangePassword(current, user(target))).toBe(allowed);
  });
});
