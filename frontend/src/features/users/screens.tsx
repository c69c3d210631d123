// The users screen (Administrator only): the station's operators with their roles, a filter by
// text and roles, the add, edit and change-password forms and the delete confirmation. Every
// failure shows the core's message and closes the form.
export { UserPage } from '@/features/users/UserPage';
