// cameraApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { CameraDTO } from '@/api/records';

export const cameraApi = {
  getCameras: () => invoke('get_cameras'),
  saveCamera: (params: CameraDTO) => invoke('save_camera', params),
  deleteCamera: (id: Id) => invoke('delete_camera', { id: String(id) }),
};
