// userApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const userApi = {
  getUsers: <T = unknown>() => request<T>('list_user'),
  createUser: <T = unknown>(params: Row) => request<T>('create_user', params),
  updateUser: <T = unknown>(params: Row) => request<T>('update_user', params),
  changeUserPassword: <T = unknown>(params: Row) => request<T>('change_user_password', params),
  deleteUser: <T = unknown>(id: Id) => request<T>('delete_user', { id }),
  login: <T = unknown>(username: string, password: string) => request<T>('login', { username, password }),
  isLogin: <T = unknown>() => request<T>('is_login'),
  logout: <T = unknown>() => request<T>('logout'),

};
