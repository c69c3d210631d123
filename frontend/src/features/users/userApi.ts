// userApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { ChangePasswordDTO, CreateUserDTO, UpdateUserDTO } from '@/api/records';

/** The profile screen also sends the login name and, when given, a new password. */
export type UserUpdate = UpdateUserDTO & { username?: string; password?: string };

export const userApi = {
  getUsers: () => invoke('list_user'),
  createUser: (params: CreateUserDTO) => invoke('create_user', params),
  updateUser: (params: UserUpdate) => invoke('update_user', params),
  changeUserPassword: (params: ChangePasswordDTO) => invoke('change_user_password', params),
  deleteUser: (id: Id) => invoke('delete_user', { id: String(id) }),
  login: (username: string, password: string) => invoke('login', { username, password }),
  isLogin: () => invoke('is_login'),
  logout: () => invoke('logout'),
};
