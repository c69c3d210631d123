// productImageApi: the image commands read their record under `params` and answer the reply
// envelope, read here by hand with each command's fallback text.
import { invokeEnvelope } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { ImagePaths } from '@/api/records';

export const productImageApi = {
  copyImage: (product_id: Id, source_path: string) =>
    invokeEnvelope<ImagePaths>('copy_product_image', { params: { product_id, source_path } }, 'Failed to copy image'),
  /** A picture the browser's chooser handed over whole: its name and its bytes in base64. */
  storeImage: (product_id: Id, file_name: string, data: string) =>
    invokeEnvelope<ImagePaths>('store_product_image', { params: { product_id, file_name, data } }, 'Failed to copy image'),
  deleteImage: (image_path: string) =>
    invokeEnvelope<Ignored>('delete_product_image', { params: { image_path } }, 'Failed to delete image'),
  /** The absolute file path of a stored relative path. */
  resolveImageUrl: (image_path: string) =>
    invokeEnvelope<string>('resolve_product_image_url', { params: { image_path } }, 'Failed to resolve image URL'),
  /** The migration summary, shown as it comes. */
  migrateImages: () => invokeEnvelope<unknown>('migrate_product_images', {}, 'Failed to migrate images'),
};

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp', 'svg'];
