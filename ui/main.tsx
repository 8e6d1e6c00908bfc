import { render } from 'preact';
import './theme/theme.css';
import { APP_VERSION } from './config';

render(<div class="app-ver">v{APP_VERSION}</div>, document.getElementById('root')!);
