// Clients, cards and contracts screens: the client list with its form and the client's cards,
// the card list with its form, top-ups, history and the card identification sheet.
// The area's chunk, loaded when one of its screens is first opened.
export { ClientPage } from '@/features/clients/ClientPage';
export { CardPage } from '@/features/clients/CardPage';
