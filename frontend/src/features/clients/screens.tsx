// Clients and cards screens.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export const ClientPage = makePlaceholder('menu.main.clients');
export const CardPage = makePlaceholder('menu.main.cards');
