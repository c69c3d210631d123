// userApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { ChangePasswordDTO, CreateUserDTO, UpdateUserDTO, UserEntity } from '@/api/records';

/** The profile screen also sends the login name and, when given, a new password. */
export type UserUpdate = UpdateUserDTO & { username?: string; password?: string };

export const userApi = {
  getUsers: () => request<UserEntity[]>('list_user'),
  createUser: (params: CreateUserDTO) => request<UserEntity>('create_user', params),
  updateUser: (params: UserUpdate) => request<UserEntity>('update_user', params),
  changeUserPassword: (params: ChangePasswordDTO) => request<UserEntity>('change_user_password', params),
  deleteUser: (id: Id) => request<Ignored>('delete_user', { id }),
  login: (username: string, password: string) => request<UserEntity | null>('login', { username, password }),
  isLogin: () => request<UserEntity | null>('is_login'),
  logout: () => request<Ignored>('logout'),
};
