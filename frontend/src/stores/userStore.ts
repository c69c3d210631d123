// The user store: the user list, the logged-in user and the active role.
import { create } from 'zustand';
import { actionRunner } from '@/stores/runAction';
import { userApi, type UserUpdate } from '@/features/users/userApi';
import type { Id } from '@/api/types';
import type { ChangePasswordDTO, CreateUserDTO, RoleType, UserEntity } from '@/api/records';

interface UserState {
  users: UserEntity[];
  currentUser: UserEntity | null;
  activeRole: RoleType | null;
  loading: boolean;
  error: string | null;
  loadUsers: () => Promise<void>;
  createUser: (dto: CreateUserDTO) => Promise<UserEntity>;
  updateUser: (dto: UserUpdate) => Promise<UserEntity>;
  changeUserPassword: (dto: ChangePasswordDTO) => Promise<UserEntity>;
  deleteUser: (id: Id) => Promise<void>;
  login: (username: string, password: string) => Promise<UserEntity | null>;
  setSessionUser: (user: UserEntity | null) => void;
  logout: () => Promise<void>;
  setActiveRole: (role: RoleType) => void;
}

export const useUserStore = create<UserState>()((set, get) => {
  const run = actionRunner(set);
  const replace = (user: UserEntity) => set((s) => ({ users: s.users.map((u) => (u.id === user.id ? user : u)) }));
  return {
    users: [],
    currentUser: null,
    activeRole: null,
    loading: false,
    error: null,
    loadUsers: () =>
      run(async () => {
        set({ users: (await userApi.getUsers()) ?? [] });
      }),
    createUser: (dto) =>
      run(async () => {
        const user = await userApi.createUser(dto);
        set((s) => ({ users: [...s.users, user] }));
        return user;
      }),
    updateUser: (dto) =>
      run(async () => {
        const user = await userApi.updateUser(dto);
        replace(user);
        if (get().currentUser?.id === user.id) set({ currentUser: user });
        return user;
      }),
    changeUserPassword: (dto) =>
      run(async () => {
        const user = await userApi.changeUserPassword(dto);
        replace(user);
        return user;
      }),
    deleteUser: (id) =>
      run(async () => {
        await userApi.deleteUser(id);
        set((s) => ({ users: s.users.filter((u) => u.id !== id) }));
      }),
    login: (username, password) =>
      run(async () => {
        const user = await userApi.login(username, password);
        get().setSessionUser(user ?? null);
        return user ?? null;
      }),
    setSessionUser: (user) => set({ currentUser: user, activeRole: user?.roles?.[0] ?? null }),
    logout: async () => {
      try {
        await userApi.logout();
      } finally {
        set({ currentUser: null, activeRole: null });
      }
    },
    setActiveRole: (role) => set({ activeRole: role }),
  };
});
