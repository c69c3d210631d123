// cameraApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const cameraApi = {
  getCameras: <T = unknown>() => request<T>('get_cameras'),
  saveCamera: <T = unknown>(params: Row) => request<T>('save_camera', params),
  deleteCamera: <T = unknown>(id: Id) => request<T>('delete_camera', { id }),

};
