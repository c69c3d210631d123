// productImageApi: the image commands read their record under `params` and answer the reply
// envelope, read here by hand with each command's fallback text.
import { invokeDirect, invokeEnvelope } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { ImagePaths } from '@/api/records';

export const productImageApi = {
  copyImage: (product_id: Id, source_path: string) =>
    invokeEnvelope<ImagePaths>('copy_product_image', { params: { product_id, source_path } }, 'Failed to copy image'),
  deleteImage: (image_path: string) =>
    invokeEnvelope<Ignored>('delete_product_image', { params: { image_path } }, 'Failed to delete image'),
  /** The absolute file path of a stored relative path. */
  resolveImageUrl: (image_path: string) =>
    invokeEnvelope<string>('resolve_product_image_url', { params: { image_path } }, 'Failed to resolve image URL'),
  /** The migration summary, shown as it comes. */
  migrateImages: () => invokeEnvelope<unknown>('migrate_product_images', {}, 'Failed to migrate images'),
};

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp', 'svg'];

/** The platform's open dialog, several files allowed, images only; the chosen paths. */
export async function pickImageFiles(filterName: string): Promise<string[]> {
  const chosen = await invokeDirect<string[] | string | null>('plugin:dialog|open', {
    options: { multiple: true, directory: false, filters: [{ name: filterName, extensions: IMAGE_EXTENSIONS }] },
  });
  if (Array.isArray(chosen)) return chosen.filter((p): p is string => typeof p === 'string');
  return typeof chosen === 'string' ? [chosen] : [];
}
