// productImageApi: the product image commands.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';

export const productImageApi = {
  copyImage: (product_id: Id, source_path: string) =>
    invoke('copy_product_image', { product_id: String(product_id), source_path }),
  /** A picture the browser's chooser handed over whole: its name and its bytes in base64. */
  storeImage: (product_id: Id, file_name: string, data: string) =>
    invoke('store_product_image', { product_id: String(product_id), file_name, data }),
  deleteImage: (image_path: string) =>
    invoke('delete_product_image', { image_path }),
  /** The absolute file path of a stored relative path. */
  resolveImageUrl: (image_path: string) =>
    invoke('resolve_product_image_url', { image_path }),
};
