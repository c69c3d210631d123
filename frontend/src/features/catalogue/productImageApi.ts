// productImageApi: envelope read by hand, with the fallback texts of each command.
import { invokeEnvelope } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { ImagePaths } from '@/api/records';

export const productImageApi = {
  copyImage: (product_id: Id, source_path: string) =>
    invokeEnvelope<ImagePaths>('copy_product_image', { product_id, source_path }, 'Failed to copy image'),
  deleteImage: (image_path: string) =>
    invokeEnvelope<Ignored>('delete_product_image', { image_path }, 'Failed to delete image'),
  /** A URL the webview can load. */
  resolveImageUrl: (image_path: string) =>
    invokeEnvelope<string>('resolve_product_image_url', { image_path }, 'Failed to resolve image URL'),
  /** The migration summary, shown as it comes. */
  migrateImages: () => invokeEnvelope<unknown>('migrate_product_images', {}, 'Failed to migrate images'),
};
