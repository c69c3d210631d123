// cameraApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { CameraDTO, CameraEntity } from '@/api/records';

export const cameraApi = {
  getCameras: () => request<CameraEntity[]>('get_cameras'),
  saveCamera: (params: CameraDTO) => request<CameraEntity>('save_camera', params),
  deleteCamera: (id: Id) => request<Ignored>('delete_camera', { id }),
};
