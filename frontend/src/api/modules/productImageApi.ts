// productImageApi: envelope read by hand, with the fallback texts of each command.
import { invokeEnvelope } from '@/api/request';
import type { Id } from '@/api/types';

export const productImageApi = {
  copyImage: <T = unknown>(product_id: Id, source_path: string) =>
    invokeEnvelope<T>('copy_product_image', { product_id, source_path }, 'Failed to copy image'),
  deleteImage: <T = unknown>(image_path: string) =>
    invokeEnvelope<T>('delete_product_image', { image_path }, 'Failed to delete image'),
  resolveImageUrl: <T = unknown>(image_path: string) =>
    invokeEnvelope<T>('resolve_product_image_url', { image_path }, 'Failed to resolve image URL'),
  migrateImages: <T = unknown>() => invokeEnvelope<T>('migrate_product_images', {}, 'Failed to migrate images'),
};
