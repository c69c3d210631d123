// The login form's check. Loaded on the first submit, so the validation library stays out of
// the entry module the login screen paints with.
import { z } from 'zod';

export const loginSchema = z.object({
  login: z.string().min(1, 'login_is_required').max(50, 'login_too_long'),
  password: z.string().max(50, 'password_too_long'),
});
