// Equipment screens: tank monitoring, tanks, cameras and dispenser ports.
// The area's chunk, loaded when one of its screens is first opened; until the area is built
// each screen shows its title.
import { makePlaceholder } from '@/shell/Placeholder';

export const TankMonitoringPage = makePlaceholder('menu.main.tanks');
export const TankPage = makePlaceholder('menu.dictionary.tanks');
export const CameraPage = makePlaceholder('menu.dictionary.cameras');
export const DispenserPortPage = makePlaceholder('menu.dictionary.dispenser_ports');
