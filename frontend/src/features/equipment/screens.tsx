// Equipment screens: dispenser serial ports, tanks, cameras and the tank monitoring board.
export { DispenserPortPage } from '@/features/equipment/DispenserPortPage';
export { TankPage } from '@/features/equipment/TankPage';
export { CameraPage } from '@/features/equipment/CameraPage';
export { TankMonitoringPage } from '@/features/equipment/TankMonitoringPage';
